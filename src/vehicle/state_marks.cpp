/*
 * Each frame the marks are compared with the state read from the mechanism and the cabin, and
 * setActive is called only where they differ. An unset mechanism or cabin leaves its own marks as
 * they were.
 */
#include "vehicle/state_marks.h"

#include "vehicle/attachments.h"
#include "vehicle/cabin.h"

namespace bh {

namespace {

// An index that matches no entry, such as -1, hides every mark. Empty entries are skipped but
// still count, so the order must match the tool list.
void showOnly(const std::vector<Ref<SceneObject>>& marks, int index) {
    for (size_t i = 0; i < marks.size(); ++i)
        if (SceneObject* m = marks[i].get(); m && m->activeFlag() != (static_cast<int>(i) == index))
            m->setActive(static_cast<int>(i) == index);
}

}  // namespace

void StateMarks::onUpdate() {
    if (const AttachableMechanism* m = mechanism.get()) {
        showOnly(frontMarks, m->FrontPreviousID);
        showOnly(rearMarks, m->RearPreviousID);
    }
    if (const Cabin* c = cabin.get())
        for (size_t i = 0; i < openMarks.size(); ++i)
            if (SceneObject* mark = openMarks[i].get(); mark && mark->activeFlag() != c->isOpen(static_cast<int>(i)))
                mark->setActive(c->isOpen(static_cast<int>(i)));
}

void StateMarks::describe(TypeBuilder<StateMarks>& t) {
    t.field("mechanism", &StateMarks::mechanism);
    t.field("frontMarks", &StateMarks::frontMarks);
    t.field("rearMarks", &StateMarks::rearMarks);
    t.field("cabin", &StateMarks::cabin);
    t.field("openMarks", &StateMarks::openMarks);
}

}  // namespace bh
