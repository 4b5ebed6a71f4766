#include "vehicle/wheel_mover.h"

namespace bh {

void WheelMover::onUpdate() {
    // A fixed amount per frame: the spin goes on even while the game is paused.
    const float step = turnSpeed * direction;
    Transform& tf = transform();
    if (X) tf.rotateLocal(Vec3(1, 0, 0), step);
    if (Y) tf.rotateLocal(Vec3(0, 1, 0), step);
    if (Z) tf.rotateLocal(Vec3(0, 0, 1), step);
}

void WheelMover::describe(TypeBuilder<WheelMover>& t) {
    t.field("turnSpeed", &WheelMover::turnSpeed);
    t.field("X", &WheelMover::X);
    t.field("Y", &WheelMover::Y);
    t.field("Z", &WheelMover::Z);
    t.field("direction", &WheelMover::direction);
}

}  // namespace bh
