#include "tasks/ride_on_forks.h"

#include "platform/tween.h"

namespace bh {

void RideOnForks::onEnable() {
    // Re-parented on the next update rather than here: this runs while its branch of the
    // hierarchy is being switched on.
    SceneObject* parent = object().parent();
    pending_ = !parent || parent->tag() != "Lifter";
}

void RideOnForks::onUpdate() {
    if (!pending_) return;
    pending_ = false;
    SceneObject* forks = engine().findTagged("Lifter");
    if (!forks) return void(refuse("no active \"Lifter\" to ride on"));
    object().setParent(forks, true);
    tweens::moveLocal(object(), position, seconds);
    tweens::rotateLocal(object(), rotation, seconds);
}

void RideOnForks::describe(TypeBuilder<RideOnForks>& t) {
    t.field("position", &RideOnForks::position);
    t.field("rotation", &RideOnForks::rotation);
    t.field("seconds", &RideOnForks::seconds).range(0, 60);
}

}  // namespace bh
