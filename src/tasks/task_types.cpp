// Registers the task mechanisms, family by family, and the content check of their set-ups.
#include "tasks/carry_place.h"
#include "tasks/coins.h"
#include "tasks/digging_loading.h"
#include "tasks/driving_hazards.h"
#include "tasks/fork_drop_place.h"
#include "tasks/ride_on_forks.h"
#include "tasks/ride_on_tagged.h"
#include "tasks/task_marker.h"

namespace bh {

// Each string repeats its class's spelling exactly, irregular capitals included, as in
// bridge_name_plate and waterMechanism. The string is separate from the C++ name, so renaming a
// class does not change what the registry receives.
void registerTaskTypes(Registry& r) {
    // Coins and timed objects.
    r.component<CoinsCollect>("CoinsCollect");
    r.component<CoinsMove>("CoinsMove");
    r.component<ObjectDestroy>("ObjectDestroy");
    r.component<SoundOnShow>("SoundOnShow");
    r.component<Spinner>("Spinner");

    // Carry-and-place.
    r.component<Plank_Trigger>("Plank_Trigger");
    r.component<Fence_Detector>("Fence_Detector");
    r.component<Bridge_detector>("Bridge_detector");
    r.component<bridge_name_plate>("bridge_name_plate");
    r.component<TriggerComplete>("TriggerComplete");
    r.component<HutDropPlace>("HutDropPlace");
    r.component<PickupTreeScript>("PickupTreeScript");
    r.component<LoadOntoForks>("LoadOntoForks");
    // Has no checkSetup of its own, so the content check reports nothing for it; a missing
    // "Lifter" shows up only in play, through refuse().
    r.component<RideOnForks>("RideOnForks");
    r.component<BlockDetection>("BlockDetection");
    r.component<PillarDetection>("PillarDetection");
    r.component<ForkDropPlace>("ForkDropPlace");

    // Digging and loading.
    r.component<DiggingMechanism>("DiggingMechanism");
    r.component<TruckDetector>("TruckDetector");
    r.component<GravelDetectionMechanism>("GravelDetectionMechanism");
    r.component<JawDetectionMechanism>("JawDetectionMechanism");
    r.component<CarrotMechanism>("CarrotMechanism");
    r.component<ChildCounter>("ChildCounter");
    r.component<BreakOffPiece>("BreakOffPiece");
    r.component<RideOnTagged>("RideOnTagged");
    // Its describe() calls allowMany(), so one object can hold several, each with its own watched
    // and marker pair.
    r.component<TaskMarker>("TaskMarker");

    // Driving and hazards.
    r.component<ParkingPoint>("ParkingPoint");
    r.component<MapAreaMechanism>("MapAreaMechanism");
    r.component<waterMechanism>("waterMechanism");
    r.component<StoneFall>("StoneFall");
    r.component<DestroyComponent>("DestroyComponent");
    r.component<FallWhenPushed>("FallWhenPushed");
    r.component<WoodCutter>("WoodCutter");

    // Component types go to the registry passed in, but the check goes to Content through a static
    // call. The flag outlives this call, so filling a second registry adds the types again without
    // adding the check twice.
    static bool checkAdded = false;
    if (!checkAdded) {
        checkAdded = true;
        // Passes the function itself; no content is examined at this point.
        Content::addCheck(checkTaskSetups);
    }
}

}  // namespace bh
