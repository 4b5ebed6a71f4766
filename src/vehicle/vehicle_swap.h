// Lets the player leave the tractor for a parked car and come back: while the player's vehicle
// stands near the car, the enter button shows; entering parks the vehicle (no drive, holding brake),
// hides its tool panel and camera, and hands the driving controls and the view to the car. The
// leave button undoes it, wherever the car has been driven.
#pragma once

#include "platform/engine.h"
#include "platform/vehicle_physics.h"
#include "vehicle/car_controller.h"

namespace bh {

class VehicleSwap : public Component {
public:
    Ref<CarControllerEX> car;      // the car's controller; disabled while the player drives the tractor
    Ref<SceneObject> carCamera;    // the car's camera object; active while the player drives the car
    Ref<SceneObject> enterButton;  // shown while the player's vehicle is within `range` of the car
    Ref<SceneObject> leaveButton;  // shown while the player drives the car
    float range = 6;               // metres between the two vehicles' origins, measured flat

    /// Takes the player from the vehicle into the car (only while the enter button shows).
    void Enter();
    /// Takes the player back to the parked vehicle.
    void Leave();
    /// Whether the player drives the car now.
    bool driving() const { return driving_; }

    void onStart() override;
    void onUpdate() override;
    static void describe(TypeBuilder<VehicleSwap>& t);

private:
    /// The player's own vehicle: the first active, enabled controller on an object tagged "Player".
    VehicleController* playerVehicle();
    void showVehicleView(VehicleController& v, bool shown);

    Ref<VehicleController> player_;  // the player's vehicle found last
    Ref<VehicleController> parked_;  // the vehicle left standing while the car is driven
    bool driving_ = false;
    float parkedSpeed_ = 0;
    float parkedBrake_ = 0;
};

}  // namespace bh
