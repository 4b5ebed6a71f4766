// Registers the vehicle operation types.
#include "vehicle/attachments.h"
#include "vehicle/cabin.h"
#include "vehicle/camera_orbit.h"
#include "vehicle/car_controller.h"
#include "vehicle/controls_panel.h"
#include "vehicle/front_arm.h"
#include "vehicle/front_bucket.h"
#include "vehicle/front_lift.h"
#include "vehicle/player_follower.h"
#include "vehicle/rear_arm.h"
#include "vehicle/rotate_camera.h"
#include "vehicle/state_marks.h"
#include "vehicle/ticks.h"
#include "vehicle/touch_controls.h"
#include "vehicle/vehicle_effects.h"
#include "vehicle/vehicle_swap.h"
#include "vehicle/wheel_mover.h"

namespace bh {

// Fills the given registry with the vehicle component types, one call for each class and the text
// name it goes by. The call refers to the class itself, so each type needs its header included
// above. The compiler does not check that the text agrees with the class name, so renaming a class
// leaves its registered name as it was.
void registerVehicleTypes(Registry& r) {
    // Cabin, panels and cameras.
    r.component<Cabin>("Cabin");
    r.component<AttachableMechanism>("AttachableMechanism");
    r.component<ControlsMechanism>("ControlsMechanism");
    r.component<TaskManager>("TaskManager");
    r.component<WheelMover>("WheelMover");
    // Works with two other types from this list: its car field refers to a CarControllerEX, and it
    // looks for a CameraOrbitEx below the player's vehicle.
    r.component<VehicleSwap>("VehicleSwap");
    r.component<CameraOrbitEx>("CameraOrbitEx");
    r.component<RotateCamera>("RotateCamera");
    r.component<PlayerFollower>("PlayerFollower");
    r.component<TouchControlsMode>("TouchControlsMode");
    r.component<StateMarks>("StateMarks");

    // Arms.
    r.component<RearArron>("RearArron");
    r.component<FrontArrow>("FrontArrow");
    r.component<FrontBucket>("FrontBucket");
    r.component<Ticks>("Ticks");
    r.component<FrontLift>("FrontLift");

    // Driving.
    r.component<CarControllerEX>("CarControllerEX");

    // Effects.
    r.component<ExhaustSmoke>("ExhaustSmoke");
    r.component<BrakeDust>("BrakeDust");
    r.component<WaterSplash>("WaterSplash");
    r.component<TextureScroll>("TextureScroll");
}

}  // namespace bh
