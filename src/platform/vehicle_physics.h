// Driving physics: the controller that turns throttle, steering and brake into the wheel torques
// and steer angles of a wheeled rigid body (WheelVolume components below a RigidBody).
//
// What it does, once per physics step, before the world steps:
// - reads the throttle axis ("Vertical"), the steering axis ("Horizontal") and the brake key
//   (LeftShift) unless their names are empty, in which case code sets throttleInput,
//   steerInput and brakeInput itself (parked or scripted vehicles);
// - eases throttle and steering toward the request (a heavy machine does not jump);
// - drives the driven wheels up to the top speed `speed` (forward) or `reverseSpeed`, and brakes
//   whenever the vehicle goes faster than allowed: `speed` 0 therefore stops the vehicle;
// - pushing against the direction of travel brakes first and changes direction at a crawl;
// - the steer angle shrinks with speed, so the machine turns tightly only when slow;
// - `brakeTorque` is a holding brake on every wheel, always applied (100000 holds it still).
// Any brake on a wheel takes its drive away (a braked wheel does not also drive). Each frame it
// also turns, spins and lowers the first child of each wheel's object (its tyre model) to where the
// suspension holds it, and sets the pitch of the engine sound. A kinematic body is not driven.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/physics.h"
#include "platform/touch_input.h"

namespace bh {

/// The vehicle controller on a wheeled rigid body's object.
class VehicleController final : public Component {
public:
    // ---- input ----
    std::string throttleAxis = "Vertical";   // empty: throttleInput is set by code
    std::string steerAxis = "Horizontal";    // empty: steerInput is set by code
    KeyCode brakeKey = KeyCode::LeftShift;   // None: brakeInput is set by code
    float throttleInput = 0;                 // -1 full reverse .. 1 full forward
    float steerInput = 0;                    // -1 full left .. 1 full right
    bool brakeInput = false;                 // the service brake

    // ---- wheels ----
    /// Wheels turned by the steering; wheels driven by the motor; all of them brake. Both empty:
    /// every wheel below the body drives and the ones ahead of the body's centre steer. Read at
    /// start.
    std::vector<Ref<WheelVolume>> steeredWheels;
    std::vector<Ref<WheelVolume>> drivenWheels;

    // ---- feel (typical values for a 6 t work tractor) ----
    float speed = 4;              // top speed forward, m/s (0 stops the vehicle)
    float reverseSpeed = 2;       // top speed backward, m/s (never above `speed`)
    float motorTorque = 2000;     // N·m per driven wheel at full throttle
    float serviceBrake = 4000;    // N·m per wheel with the brake key, or when over the top speed
    float engineBrake = 600;      // N·m per wheel while coasting
    float brakeTorque = 0;        // N·m per wheel, always applied: the holding brake
    float maxSteerAngle = 32;     // degrees at a standstill
    float steerAngleAtSpeed = 12; // degrees at top speed
    float steerRate = 45;         // degrees per second the steered wheels turn
    float throttleRise = 1.2f;    // throttle gained per second
    float throttleFall = 3;       // throttle lost per second when let go
    /// Engine sound whose pitch follows the load (optional).
    Ref<AudioSource> engineSound;
    float idlePitch = 0.8f;
    float fullPitch = 1.4f;

    /// Speed along the body's forward (+Z) as of the last step, m/s (negative backward).
    float forwardSpeed() const { return forwardSpeed_; }
    /// The eased throttle (-1..1) and the current steer angle (degrees) as applied last step.
    float throttle() const { return throttle_; }
    float steerAngle() const { return steerAngle_; }
    /// Whether any brake held the wheels in the last step.
    bool braking() const { return braking_; }

    void onStart() override;
    void onPhysicsStep() override;
    void onUpdate() override;
    void onDisable() override;
    static void describe(TypeBuilder<VehicleController>& t);

private:
    struct Tyre {
        Ref<WheelVolume> wheel;
        Ref<SceneObject> model;
        Quat rest{1, 0, 0, 0};
        float spin = 0;  // degrees
        bool steered = false;
    };
    RigidBody* body() const;
    void collectWheels();
    void release();

    float throttle_ = 0;
    float steerAngle_ = 0;
    float forwardSpeed_ = 0;
    bool braking_ = false;
    bool warned_ = false;
    std::vector<Ref<WheelVolume>> steered_, driven_, all_;
    std::vector<Tyre> tyres_;
};

/// Registers the driving-physics types (called by registerPhysicsTypes).
void registerVehiclePhysicsTypes(Registry& r);

}  // namespace bh
