#include "vehicle/car_controller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/touch_input.h"

namespace bh {

float CarControllerEX::advanceSpin(float rotation, float rpm, float dt) {
    float r = rotation + rpm * dt * 360.0f / 60.0f;
    r -= std::floor(r / 360.0f) * 360.0f;
    return r >= 360.0f ? 0.0f : r;  // a value just below 0 can round up to 360
}

CarControllerEX::WheelData CarControllerEX::SetupWheels(const Ref<SceneObject>& wheel, const Ref<WheelVolume>& col) {
    WheelData d;
    d.wheelTransform = wheel;
    d.col = col;
    if (SceneObject* model = wheel.get()) d.wheelStartPos = model->transform().localPosition();
    return d;
}

void CarControllerEX::onStart() {
    audioSourceCar->pitch = startPitch;
    audioSourceCar->play();
    rg->centerOfMass = COM->transform().localPosition();

    // A model list shorter than its wheel list leaves the extra wheels unshown rather than reading
    // past the list's end; the scene should pair them, so say so once.
    const auto build = [this](const std::vector<Ref<WheelVolume>>& cols, const std::vector<Ref<SceneObject>>& models,
                              const char* listName) {
        if (models.size() < cols.size())
            logLine("CarControllerEX on " + object().path() + ": " + listName + " holds " +
                    std::to_string(models.size()) + " models for " + std::to_string(cols.size()) + " wheels");
        for (size_t i = 0; i < cols.size(); ++i)
            wheels.push_back(SetupWheels(i < models.size() ? models[i] : Ref<SceneObject>(), cols[i]));
    };
    wheels.clear();
    build(WColForward, wheelsF, "wheelsF");
    build(WColBack, wheelsB, "wheelsB");
}

void CarControllerEX::onPhysicsStep() {
    const Input& in = input();
    CarMove(in.axis("Vertical"), in.axis("Horizontal"));
    UpdateWheels();
}

void CarControllerEX::onUpdate() {
    // A release in a frame without a physics step still gets its one step, in the next frame.
    if (input().released(KeyCode::LeftShift) && releaseFrameUsed_ != engine().frameCount()) releasePending_ = true;
    SoundCar();
}

void CarControllerEX::CarMove(float accel, float steer) {
    const Input& in = input();
    const uint64_t frame = engine().frameCount();
    bool released = releasePending_ || (in.released(KeyCode::LeftShift) && releaseFrameUsed_ != frame);
    if (released) {
        releasePending_ = false;
        releaseFrameUsed_ = frame;
    }

    for (auto& w : WColForward) w->steerAngle = maxSteer * steer;
    // Coasting brakes hard; the last motor torque stays set.
    if (accel == 0) {
        for (auto& w : WColBack) w->brakeTorque = braking_on_the_go;
    } else {
        for (auto& w : WColBack) {
            w->brakeTorque = 0;
            w->motorTorque = maxAccel * accel;
        }
    }
    // The key brake replaces the coasting brake; letting go frees the wheels for one step.
    if (in.held(KeyCode::LeftShift)) {
        for (auto& w : WColBack) w->brakeTorque = maxBrake;
    } else if (released) {
        for (auto& w : WColBack) {
            w->brakeTorque = 0;
            w->motorTorque = maxAccel * accel;
        }
    }
    starSCar = accel;
}

void CarControllerEX::UpdateWheels() {
    const float t = engine().deltaTime();
    const Vec3 up = rg->transform().up();
    for (auto& w : wheels) {
        SceneObject* model = w.wheelTransform.get();
        if (!model) continue;
        WheelVolume& col = *w.col;
        Transform& tf = model->transform();
        Vec3 p = tf.localPosition();
        if (col.isGrounded()) {
            // The model's centre wheelRadius above the contact point, along the vehicle's up.
            p.y -= glm::dot(tf.position() - col.contactPoint(), up) - wheelRadius;
        } else {
            p.y = w.wheelStartPos.y - wheelOffset;
        }
        tf.setLocalPosition(p);
        w.rotation = advanceSpin(w.rotation, col.rpm(), t);
        // Spin about x, steer about y, and a fixed quarter turn about z into the rolling pose.
        tf.setLocalEuler(Vec3(w.rotation, col.steerAngle, 90));
    }
}

void CarControllerEX::SoundCar() {
    const float dt = engine().deltaTime();
    const auto lerp = [](float a, float b, float f) { return a + (b - a) * std::clamp(f, 0.0f, 1.0f); };
    AudioSource& src = *audioSourceCar;
    // Forward or reverse throttle alike raise the pitch.
    if (starSCar != 0) src.pitch = lerp(src.pitch, maxPitch, dt * 0.8f);
    else src.pitch = lerp(src.pitch, minPitch, dt * 1.5f);
}

void CarControllerEX::describe(TypeBuilder<CarControllerEX>& t) {
    t.field("rg", &CarControllerEX::rg);
    t.field("WColForward", &CarControllerEX::WColForward);
    t.field("WColBack", &CarControllerEX::WColBack);
    t.field("wheelsF", &CarControllerEX::wheelsF);
    t.field("wheelsB", &CarControllerEX::wheelsB);
    t.field("wheelOffset", &CarControllerEX::wheelOffset);
    t.field("wheelRadius", &CarControllerEX::wheelRadius);
    t.field("maxSteer", &CarControllerEX::maxSteer);
    t.field("maxAccel", &CarControllerEX::maxAccel);
    t.field("maxBrake", &CarControllerEX::maxBrake);
    t.field("braking_on_the_go", &CarControllerEX::braking_on_the_go);
    t.field("COM", &CarControllerEX::COM);
    t.field("minPitch", &CarControllerEX::minPitch);
    t.field("maxPitch", &CarControllerEX::maxPitch);
    t.field("audioSourceCar", &CarControllerEX::audioSourceCar);
}

}  // namespace bh
