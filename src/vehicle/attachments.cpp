/*
 * Switches the shown tool by deactivating one scene object and activating another. Both entry
 * points hand attach their own list and current index, and only its true result lets the matching
 * control set change. A refused id therefore leaves tool, index and controls as they were. Each
 * change of controls also hides those of the other end of the vehicle.
 */
#include "vehicle/attachments.h"

#include <string>

namespace bh {

namespace {

bool validIndex(const std::vector<Ref<SceneObject>>& list, int i) {
    return i >= 0 && static_cast<size_t>(i) < list.size();
}

/// Shows or hides an object; a control set the vehicle does not have is skipped.
void show(const Ref<SceneObject>& o, bool shown) {
    if (o) o->setActive(shown);
}

}  // namespace

bool AttachableMechanism::attach(std::vector<Ref<SceneObject>>& tools, int& previous, int id, const char* side) {
    if (!validIndex(tools, id)) {
        // A button bound to a tool the vehicle lacks: keep the current tool rather than fail midway.
        logLine(std::string("No ") + side + " attachment " + std::to_string(id));
        return false;
    }
    // Asking for the tool already shown skips the hiding and just activates it again. The old
    // index is checked as well, since it is a public field that may lie outside the list.
    if (id != previous && validIndex(tools, previous)) show(tools[static_cast<size_t>(previous)], false);
    show(tools[static_cast<size_t>(id)], true);
    previous = id;
    return true;
}

void AttachableMechanism::FrontAttachme(int id) {
    if (attach(FrontAttachments, FrontPreviousID, id, "front")) FrontControllers(id);
}

void AttachableMechanism::RearAttachme(int id) {
    if (attach(RearAttachments, RearPreviousID, id, "rear")) RearControllers();
}

void AttachableMechanism::FrontControllers(int Cid) {
    // Hidden before the range check, so a front tool with index 3 puts the rear controls away but
    // leaves the three front sets unchanged.
    show(RearControls, false);
    if (Cid < 0 || Cid > 2) return;
    show(FrontLiftControls, Cid == 0);
    show(BucketControls, Cid == 1);
    show(LifterControls, Cid == 2);
}

void AttachableMechanism::RearControllers() {
    show(RearControls, true);
    show(BucketControls, false);
    show(LifterControls, false);
    show(FrontLiftControls, false);
}

void AttachableMechanism::describe(TypeBuilder<AttachableMechanism>& t) {
    t.field("RearAttachments", &AttachableMechanism::RearAttachments);
    t.field("FrontAttachments", &AttachableMechanism::FrontAttachments);
    t.field("Controls", &AttachableMechanism::Controls);
    t.field("RearControls", &AttachableMechanism::RearControls);
    t.field("BucketControls", &AttachableMechanism::BucketControls);
    t.field("LifterControls", &AttachableMechanism::LifterControls);
    t.field("FrontLiftControls", &AttachableMechanism::FrontLiftControls);
    t.field("FrontPreviousID", &AttachableMechanism::FrontPreviousID);
    t.field("RearPreviousID", &AttachableMechanism::RearPreviousID);
    t.op("FrontAttachme", &AttachableMechanism::FrontAttachme);
    t.op("RearAttachme", &AttachableMechanism::RearAttachme);
    t.op("FrontControllers", &AttachableMechanism::FrontControllers);
    t.op("RearControllers", &AttachableMechanism::RearControllers);
}

}  // namespace bh
