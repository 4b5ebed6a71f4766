#include "vehicle/camera_orbit.h"

#include <algorithm>
#include <cmath>

#include "platform/settings_store.h"
#include "platform/touch_input.h"

namespace bh {

namespace {

constexpr float kDegrees = 57.29577951f;
constexpr float kRecenterRate = 2.5f;  // share of the remaining turn per second

// The turn from `from` to `to` the short way, degrees in -180..180.
float shortestTurn(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

}  // namespace

float CameraOrbitEx::ClampAngle(float angle, float min, float max) {
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return std::clamp(angle, min, max);
}

float CameraOrbitEx::headingOf(const SceneObject& o) {
    const Vec3 f = o.transform().rotation() * Vec3(0, 0, 1);
    if (std::abs(f.x) < 1e-6f && std::abs(f.z) < 1e-6f) return 0;  // facing straight up or down
    return std::atan2(f.x, f.z) * kDegrees;
}

void CameraOrbitEx::NextView() { view_ = (view_ + 1) % 3; }

Vec3 CameraOrbitEx::keepClear(const Vec3& target, const Vec3& offset, const SceneObject& car) const {
    if (clearance <= 0) return offset;
    // The vehicle's own volumes never block: cast past everything under its rigid body.
    const SceneObject* own = &car;
    for (const SceneObject* o = &car; o; o = o->parent())
        if (o->getComponent<RigidBody>()) {
            own = o;
            break;
        }
    const float share = sphereCast(target, target + offset, clearance, own);
    return offset * share;
}

void CameraOrbitEx::placeChase(const Vec3& target, const SceneObject& car) {
    const Quat rotation = quatFromEuler(Vec3(y, x, 0));
    transform().setRotation(rotation);
    transform().setPosition(target + keepClear(target, rotation * Vec3(0, 0, -distance), car));
}

void CameraOrbitEx::onAfterUpdate() {
    const Input& in = input();
    const SettingsStore& store = engine().store();
    if (in.pressed(viewKey)) NextView();
    // After every other update, so the camera sees where the vehicle ended up this frame. The drag
    // axes deliver per-frame amounts, hence the fixed gain.
    if (SceneObject* car = target_Car.get()) {
        const float heading = headingOf(*car);
        if (!placed_) {
            // Behind the vehicle, whichever way it was set down.
            x = heading;
            placed_ = true;
        }
        const float dx = in.axis("Mouse X"), dy = in.axis("Mouse Y");
        const float invert = store.getInt(kInvertYKey, 0) == 1 ? -1.0f : 1.0f;
        x += dx * xSpeed * 0.02f;
        y -= dy * invert * ySpeed * 0.02f;
        y = ClampAngle(y, yMinLi, yMaxLi);

        // Swings back behind only once the player has left the orbit alone for a while.
        idle_ = dx != 0 || dy != 0 ? 0 : idle_ + engine().deltaTime();
        const float delay = store.hasKey(kRecenterKey) ? static_cast<float>(store.getInt(kRecenterKey)) : recenterDelay;
        if (delay > 0 && idle_ >= delay && !frozen())
            x += shortestTurn(x, heading) * std::min(1.0f, kRecenterRate * engine().deltaTime());

        const Vec3 target = car->transform().position();
        // The work view turns with the vehicle only while it is driven: working the tools rocks
        // and swings the body, and the view holds still through that.
        const bool driven = in.axis("Vertical") != 0 || in.axis("Horizontal") != 0;
        if (view_ != Work || driven || !workHeld_) {
            workHeading_ = heading;
            workHeld_ = view_ == Work;
        }
        if (view_ == Cab) {
            const Quat r = car->transform().rotation();
            transform().setRotation(r * quatFromEuler(Vec3(8, 0, 0)));
            transform().setPosition(target + r * cabOffset);
        } else if (view_ == Work) {
            const Quat along = quatFromEuler(Vec3(0, workHeading_, 0));
            const float down = std::atan2(workOffset.y, std::max(0.01f, -workOffset.z)) * kDegrees;
            transform().setRotation(quatFromEuler(Vec3(down, workHeading_, 0)));
            transform().setPosition(target + keepClear(target, along * workOffset, *car));
        } else {
            placeChase(target, *car);
        }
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
    t.field("viewKey", &CameraOrbitEx::viewKey);
    t.field("recenterDelay", &CameraOrbitEx::recenterDelay).range(0, 3600);
    t.field("cabOffset", &CameraOrbitEx::cabOffset);
    t.field("workOffset", &CameraOrbitEx::workOffset);
    t.field("clearance", &CameraOrbitEx::clearance).range(0, 1e4);
    t.op("NextView", &CameraOrbitEx::NextView);
}

}  // namespace bh
