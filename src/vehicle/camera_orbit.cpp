#include "vehicle/camera_orbit.h"

#include <algorithm>

#include "platform/touch_input.h"

namespace bh {

float CameraOrbitEx::ClampAngle(float angle, float min, float max) {
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return std::clamp(angle, min, max);
}

void CameraOrbitEx::onAfterUpdate() {
    const Input& in = input();
    // After every other update, so the camera sees where the vehicle ended up this frame. The drag
    // axes deliver per-frame amounts, hence the fixed gain.
    if (target_Car) {
        x += in.axis("Mouse X") * xSpeed * 0.02f;
        y -= in.axis("Mouse Y") * ySpeed * 0.02f;
        y = ClampAngle(y, yMinLi, yMaxLi);
        const Quat rotation = quatFromEuler(Vec3(y, x, 0));
        const Vec3 position = rotation * Vec3(0, 0, -distance) + target_Car->transform().position();
        transform().setRotation(rotation);
        transform().setPosition(position);
    }

    // One unit per frame whatever the size of the scroll.
    const float scroll = in.axis("Mouse ScrollWheel");
    if (scroll > 0) distance -= 1;
    else if (scroll < 0) distance += 1;

    if (in.pressed(KeyCode::RightShift)) {
        xSpeed = 0;
        ySpeed = 0;
    } else if (in.released(KeyCode::RightShift)) {
        xSpeed = kXSpeed;
        ySpeed = kYSpeed;
    }
}

void CameraOrbitEx::describe(TypeBuilder<CameraOrbitEx>& t) {
    t.field("target_Car", &CameraOrbitEx::target_Car);
    t.field("distance", &CameraOrbitEx::distance);
    t.field("yMinLi", &CameraOrbitEx::yMinLi);
    t.field("yMaxLi", &CameraOrbitEx::yMaxLi);
}

}  // namespace bh
