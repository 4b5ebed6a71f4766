// The vehicle controller: throttle, steering and brakes of a wheeled rigid body, eased and limited
// so that a heavy machine drives like one.
#include <algorithm>
#include <cmath>

#include "platform/engine/world.h"
#include "platform/vehicle_physics.h"

namespace bh {

namespace {

constexpr float kCrawl = 0.3f;      // m/s: below this the vehicle may change its direction
constexpr float kDeadThrottle = 0.02f;
constexpr float kTaper = 0.5f;      // m/s below the top speed over which the drive fades out
constexpr float kOverspeed = 0.05f; // m/s above the top speed before the brakes come on

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
float unit(float v) { return std::clamp(finiteOr(v, 0), -1.0f, 1.0f); }
float nonNegative(float v) { return std::max(0.0f, finiteOr(v, 0)); }
float toward(float from, float to, float step) {
    return from < to ? std::min(to, from + step) : std::max(to, from - step);
}

// Every wheel at or below `o`, depth first.
void wheelsBelow(const SceneObject& o, std::vector<WheelVolume*>& out) {
    for (WheelVolume* w : o.getComponents<WheelVolume>()) out.push_back(w);
    for (size_t i = 0; i < o.childCount(); ++i) wheelsBelow(*o.child(i), out);
}

void addUnique(std::vector<Ref<WheelVolume>>& list, WheelVolume* w) {
    if (!w) return;
    for (auto& r : list)
        if (r.get() == w) return;
    list.emplace_back(w);
}

}  // namespace

RigidBody* VehicleController::body() const { return object().findComponentAbove<RigidBody>(); }

void VehicleController::collectWheels() {
    steered_.clear();
    driven_.clear();
    all_.clear();
    tyres_.clear();
    for (auto& w : steeredWheels) addUnique(steered_, w.get());
    for (auto& w : drivenWheels) addUnique(driven_, w.get());
    if (steered_.empty() && driven_.empty()) {
        // No lists given: all wheels drive, those ahead of the body's centre steer.
        std::vector<WheelVolume*> found;
        RigidBody* rb = body();
        wheelsBelow(rb ? rb->object() : object(), found);
        const Transform& frame = rb ? rb->transform() : transform();
        for (WheelVolume* w : found) {
            addUnique(driven_, w);
            if (frame.inverseTransformPoint(w->transform().position()).z > 0) addUnique(steered_, w);
        }
    }
    for (auto* list : {&steered_, &driven_})
        for (auto& w : *list) addUnique(all_, w.get());
    for (auto& w : all_) {
        Tyre t;
        t.wheel = w;
        t.steered = std::any_of(steered_.begin(), steered_.end(), [&](const Ref<WheelVolume>& s) { return s.get() == w.get(); });
        if (SceneObject* model = w->object().child(0)) {
            t.model = model;
            t.rest = model->transform().localRotation();
        }
        tyres_.push_back(t);
    }
}

void VehicleController::onStart() { collectWheels(); }

void VehicleController::onPhysicsStep() {
    RigidBody* rb = body();
    if (!rb || !rb->activeAndEnabled()) {
        if (!warned_) logLine("VehicleController on \"" + object().path() + "\" has no rigid body to drive");
        warned_ = true;
        return;
    }
    if (rb->isKinematic) return;  // held by the game: nothing to drive
    const float dt = engine().deltaTime();
    Input& in = engine().input();
    if (!throttleAxis.empty()) throttleInput = in.axis(throttleAxis);
    if (!steerAxis.empty()) steerInput = in.axis(steerAxis);
    if (brakeKey != KeyCode::None) brakeInput = in.held(brakeKey);
    float wantThrottle = brakeInput ? 0.0f : unit(throttleInput);
    const float wantSteer = unit(steerInput);

    forwardSpeed_ = glm::dot(rb->velocity(), rb->transform().forward());
    if (!std::isfinite(forwardSpeed_)) forwardSpeed_ = 0;
    const float v = forwardSpeed_;
    const float topForward = nonNegative(speed);
    const float topReverse = std::min(nonNegative(reverseSpeed), topForward);

    // Asking for the other direction while still rolling: brake to a crawl first.
    bool service = brakeInput;
    if ((wantThrottle > kDeadThrottle && v < -kCrawl) || (wantThrottle < -kDeadThrottle && v > kCrawl)) {
        service = true;
        wantThrottle = 0;
    }
    // Throttle builds up slowly and drops quickly, like a heavy diesel.
    const bool rising = std::fabs(wantThrottle) > std::fabs(throttle_) && wantThrottle * throttle_ >= 0;
    throttle_ = toward(throttle_, wantThrottle, (rising ? nonNegative(throttleRise) : nonNegative(throttleFall)) * dt);

    float drive = 0;  // N·m per driven wheel, signed
    float brake = nonNegative(brakeTorque);
    if (throttle_ > kDeadThrottle)
        drive = throttle_ * nonNegative(motorTorque) * std::clamp((topForward - v) / kTaper, 0.0f, 1.0f);
    else if (throttle_ < -kDeadThrottle)
        drive = throttle_ * nonNegative(motorTorque) * std::clamp((topReverse + v) / kTaper, 0.0f, 1.0f);
    else
        brake += nonNegative(engineBrake);
    // Faster than allowed (also after `speed` was lowered): brake in proportion to the excess.
    const float over = v >= 0 ? v - topForward : -v - topReverse;
    if (service) brake += nonNegative(serviceBrake);
    else if (over > kOverspeed) brake += nonNegative(serviceBrake) * std::clamp(over / 1.0f, 0.25f, 1.0f);
    // A braked wheel cannot drive.
    if (brake > 0) drive = 0;
    braking_ = brake > 0;

    // Steering: full lock only when slow, and the wheels take time to turn.
    const float fraction = topForward > 0 ? std::clamp(std::fabs(v) / topForward, 0.0f, 1.0f) : 0.0f;
    const float lock = finiteOr(maxSteerAngle, 0) + (finiteOr(steerAngleAtSpeed, 0) - finiteOr(maxSteerAngle, 0)) * fraction;
    steerAngle_ = toward(steerAngle_, wantSteer * std::fabs(lock), nonNegative(steerRate) * dt);

    for (auto& w : all_)
        if (WheelVolume* wheel = w.get()) {
            wheel->brakeTorque = brake;
            wheel->motorTorque = 0;
        }
    for (auto& w : driven_)
        if (WheelVolume* wheel = w.get()) wheel->motorTorque = drive;
    for (auto& w : steered_)
        if (WheelVolume* wheel = w.get()) wheel->steerAngle = steerAngle_;
}

void VehicleController::onUpdate() {
    const float dt = engine().deltaTime();
    for (Tyre& t : tyres_) {
        WheelVolume* w = t.wheel.get();
        SceneObject* model = t.model.get();
        if (!w || !model) continue;
        t.spin = wrapDegrees(t.spin + w->rpm() * 6 * dt);
        const float steer = t.steered ? w->steerAngle : 0.0f;
        Transform& mount = w->transform();
        model->transform().setLocalRotation(quatAngleAxis(steer, Vec3(0, 1, 0)) * quatAngleAxis(t.spin, Vec3(1, 0, 0)) * t.rest);
        // The tyre sits where the suspension holds it: on the ground, or hanging at full travel.
        const Vec3 up = mount.up();
        const float radius = std::max(0.001f, finiteOr(w->radius, 0.4f));
        const Vec3 centre = w->isGrounded() ? w->contactPoint() + w->contactNormal() * radius
                                            : mount.position() - up * nonNegative(w->suspensionDistance);
        const Vec3 local = mount.inverseTransformPoint(centre);
        model->transform().setLocalPosition(Vec3(0, std::min(0.0f, local.y), 0));
    }
    if (AudioSource* s = engineSound.get()) {
        const float top = nonNegative(speed);
        const float load = std::max(std::fabs(throttle_), top > 0 ? std::min(1.0f, std::fabs(forwardSpeed_) / top) : 0.0f);
        s->pitch = finiteOr(idlePitch, 1) + (finiteOr(fullPitch, 1) - finiteOr(idlePitch, 1)) * load;
    }
}

void VehicleController::onDisable() { release(); }

void VehicleController::release() {
    // Let go of the drive and the steering; the holding brake stays on.
    for (auto& w : all_)
        if (WheelVolume* wheel = w.get()) {
            wheel->motorTorque = 0;
            wheel->brakeTorque = nonNegative(brakeTorque);
        }
    throttle_ = 0;
}

void VehicleController::describe(TypeBuilder<VehicleController>& t) {
    t.field("throttleAxis", &VehicleController::throttleAxis);
    t.field("steerAxis", &VehicleController::steerAxis);
    t.field("brakeKey", &VehicleController::brakeKey);
    t.field("throttleInput", &VehicleController::throttleInput).range(-1, 1);
    t.field("steerInput", &VehicleController::steerInput).range(-1, 1);
    t.field("brakeInput", &VehicleController::brakeInput);
    t.field("steeredWheels", &VehicleController::steeredWheels);
    t.field("drivenWheels", &VehicleController::drivenWheels);
    t.field("speed", &VehicleController::speed).range(0, 1000);
    t.field("reverseSpeed", &VehicleController::reverseSpeed).range(0, 1000);
    t.field("motorTorque", &VehicleController::motorTorque).range(0, 1e7);
    t.field("serviceBrake", &VehicleController::serviceBrake).range(0, 1e7);
    t.field("engineBrake", &VehicleController::engineBrake).range(0, 1e7);
    t.field("brakeTorque", &VehicleController::brakeTorque).range(0, 1e7);
    t.field("maxSteerAngle", &VehicleController::maxSteerAngle).range(0, 90);
    t.field("steerAngleAtSpeed", &VehicleController::steerAngleAtSpeed).range(0, 90);
    t.field("steerRate", &VehicleController::steerRate).range(0, 1e4);
    t.field("throttleRise", &VehicleController::throttleRise).range(0, 1e4);
    t.field("throttleFall", &VehicleController::throttleFall).range(0, 1e4);
    t.field("engineSound", &VehicleController::engineSound);
    t.field("idlePitch", &VehicleController::idlePitch);
    t.field("fullPitch", &VehicleController::fullPitch);
}

void registerVehiclePhysicsTypes(Registry& r) { r.component<VehicleController>("VehicleController"); }

}  // namespace bh
