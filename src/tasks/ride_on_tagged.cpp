#include "tasks/ride_on_tagged.h"

namespace bh {

// Placed as soon as it is shown, so it never appears for a frame where it was last left.
void RideOnTagged::onEnable() { follow(); }

void RideOnTagged::onAfterUpdate() { follow(); }

void RideOnTagged::follow() {
    if (tag.empty()) return;
    if (!carrier_ || !carrier_->activeInTree()) carrier_ = engine().findTagged(tag);
    SceneObject* carrier = carrier_.get();
    if (!carrier) return;
    const Quat r = carrier->transform().rotation();
    transform().setPositionAndRotation(carrier->transform().position() + r * offset, r);
}

void RideOnTagged::describe(TypeBuilder<RideOnTagged>& t) {
    t.field("tag", &RideOnTagged::tag);
    t.field("offset", &RideOnTagged::offset);
}

}  // namespace bh
