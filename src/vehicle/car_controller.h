// A small driving controller on the engine's wheel physics: steers the front wheels, drives and
// brakes the rear wheels from the "Vertical" and "Horizontal" axes and the LeftShift key, keeps the
// visible wheel models on the ground and turning, and follows the throttle with the motor's pitch.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class CarControllerEX : public Component {
public:
    /// One wheel: its visible model and its physics.
    struct WheelData {
        Ref<SceneObject> wheelTransform;  // the visible model (empty: the scene gave none)
        Ref<WheelVolume> col;
        Vec3 wheelStartPos{0, 0, 0};  // local position of the model at start
        float rotation = 0;           // spin of the model, degrees, 0 to 360
    };

    Ref<RigidBody> rg;
    std::vector<Ref<WheelVolume>> WColForward;  // steered
    std::vector<Ref<WheelVolume>> WColBack;     // driven and braked
    std::vector<Ref<SceneObject>> wheelsF;      // models of the front wheels, in the same order
    std::vector<Ref<SceneObject>> wheelsB;      // models of the rear wheels
    float wheelOffset = 0.1f;   // how far a model hangs below its start height without ground contact
    float wheelRadius = 0.13f;  // model radius for seating it on the contact point
    float maxSteer = 30;        // degrees at full deflection
    float maxAccel = 25;        // motor torque at full throttle
    float maxBrake = 50;        // brake torque while LeftShift is held
    float braking_on_the_go = 980;  // brake torque while there is no throttle
    Ref<SceneObject> COM;       // marks the centre of mass
    float minPitch = 1;         // motor pitch approached without throttle
    float maxPitch = 2;         // motor pitch approached with throttle
    Ref<AudioSource> audioSourceCar;

    /// The wheel records built at start, front wheels first.
    const std::vector<WheelData>& wheelData() const { return wheels; }
    /// The throttle of the last physics step.
    float throttle() const { return starSCar; }
    /// A model's spin after one step: `rotation` advanced by `rpm` over `dt` seconds, in 0 to 360.
    static float advanceSpin(float rotation, float rpm, float dt);

    void onStart() override;
    void onPhysicsStep() override;
    void onUpdate() override;
    static void describe(TypeBuilder<CarControllerEX>& t);

protected:
    std::vector<WheelData> wheels;

    WheelData SetupWheels(const Ref<SceneObject>& wheel, const Ref<WheelVolume>& col);
    void CarMove(float accel, float steer);
    void UpdateWheels();
    void SoundCar();

private:
    float startPitch = 1;
    float starSCar = 0;
    // A release of LeftShift counts for exactly one physics step, also when its frame has none.
    bool releasePending_ = false;
    uint64_t releaseFrameUsed_ = 0;
};

}  // namespace bh
