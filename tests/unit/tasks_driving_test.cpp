// Driving and hazard mechanisms: parking, the work area, water, falling stones, objects settling on
// the ground, and the wood-cutting machine.
#include "platform/vehicle_physics.h"
#include "tasks/driving_hazards.h"
#include "tasks_fixture.h"
#include "vehicle/controls_panel.h"

namespace bhtest {
namespace {

using bh::Vec3;

// In seconds, a little over three frames at 60 frames a second.
constexpr float kTol = 0.06f;

class DrivingTest : public TaskTest {
protected:
    /// A moving van (no gravity) with the parking mechanism, a finish at x 0 and hurdles at x 10, 20.
    void parking() {
        // The clip file is written before the level is loaded, because both hurdles refer to it.
        // Their players start disabled, so a player found enabled shows that its hurdle was hit.
        // The van has a body that is not kinematic and waits at x 60, clear of everything.
        std::filesystem::create_directories(dir / "animations");
        write("animations/knock.json", R"({"length": 0.5, "tracks": [{"path": "", "rotation": [[0, 0, 0, 0], [0.5, 0, 0, 80]]}]})");
        level(R"(
          {"name": "Van", "position": [60, 0, 0], "components": [{"type": "RigidBody", "useGravity": false},
              {"type": "BoxVolume"}, {"type": "ParkingPoint", "Camera_Rotation": "/ParkCam"}]},
          {"name": "ParkCam"},
          {"name": "Finish", "tag": "Finish", "position": [0, 0, 0], "components": [{"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}]},
          {"name": "Cone1", "tag": "Hurdel", "position": [10, 0, 0], "components": [{"type": "BoxVolume"},
              {"type": "AnimationPlayer", "enabled": false, "clip": "animations/knock.json", "playOnStart": true}]},
          {"name": "Cone2", "tag": "Hurdel", "position": [20, 0, 0], "components": [{"type": "BoxVolume"},
              {"type": "AnimationPlayer", "enabled": false, "clip": "animations/knock.json", "playOnStart": true}]})");
    }
    /// Teleports the van against a hurdle and back into open space.
    void bump(float x) {
        enter("/Van", x - 0.95f, 0, 0);
        frames(2);
        place("/Van", 60, 0, 0);
        // The hit can leave the van with some speed, and without gravity or a reset it would drift
        // on during the waits that follow.
        comp<bh::RigidBody>("/Van").setVelocity(Vec3(0, 0, 0));
        frames(2);
    }
};

// The first outcome decides: a hurdle up to 5 s before the finish fails; a hurdle after the finish
// no longer matters; several hurdles fail once.
TEST_F(DrivingTest, ParkingOutcomes) {
    enum class Step { Hurdle1, Hurdle2, Finish };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool completes;
    };
    // The steps follow one another after a second, so the later one falls within the 5 s the first
    // outcome needs, which is where it could wrongly replace it.
    for (const Case& c : {Case{"finish", {Step::Finish}, true}, Case{"hurdle then finish", {Step::Hurdle1, Step::Finish}, false},
                          Case{"finish then hurdle", {Step::Finish, Step::Hurdle1}, true},
                          Case{"two hurdles", {Step::Hurdle1, Step::Hurdle2}, false}}) {
        SCOPED_TRACE(c.name);
        parking();
        // The level leaves this camera active, so the parking mechanism itself must have turned it
        // off at the start.
        EXPECT_FALSE(active("/ParkCam"));
        uint64_t first = 0;
        for (Step s : c.steps) {
            if (s == Step::Finish) {
                enter("/Van", 0.5f, 0, 0);
                EXPECT_FALSE(active("/Finish"));
                // Becoming kinematic parks the van: contacts no longer push it.
                EXPECT_TRUE(comp<bh::RigidBody>("/Van").isKinematic);
                EXPECT_TRUE(active("/ParkCam"));
            } else {
                const char* cone = s == Step::Hurdle1 ? "/Cone1" : "/Cone2";
                bump(s == Step::Hurdle1 ? 10 : 20);
                // After the finish the van is parked and a hurdle need not react, so the knocked
                // hurdle is required only where the finish did not come first.
                EXPECT_TRUE(comp<bh::AnimationPlayer>(cone).enabled() || c.steps.front() == Step::Finish) << cone;
            }
            // Zero means that no step has been done yet; later steps leave the mark alone.
            if (!first) first = eng().frameCount();
            seconds(1);
        }
        framesUntil([this] { return completed() || failed(); }, 6);
        // The tolerance is wider than kTol because a hurdle step runs at least four more frames
        // after the hit, about 0.067 s, before its frame is noted.
        EXPECT_NEAR((eng().frameCount() - first) / 60.0, 5, 0.1);
        // Long enough for the second step's own 5 s to run out, so a late second outcome would
        // show in the log.
        seconds(5.1);
        EXPECT_EQ(firstOutcome(), c.completes ? "Level Complete Fun" : "Game Over Fun");
        EXPECT_LE(logged("Game Over Fun"), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(DrivingTest, WorkAreaStopsTheTractorOpensItsPanelAndActsOnce) {
    // The volume that touches the area is on Body, three levels below the object with the
    // VehicleController, so the mechanism has to find its way up from the part to the machine. In
    // the same way controlPanel names the Switch, while the panel opened is its parent, which
    // starts at scale 0.
    level(R"(
      {"name": "Machine", "position": [70, -50, 0], "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false},
          {"type": "VehicleController", "throttleAxis": "", "steerAxis": "", "brakeKey": "None"}],
       "children": [{"name": "Chassis", "children": [{"name": "Frame", "children": [{"name": "Body", "tag": "Tractor",
           "components": [{"type": "BoxVolume"}, {"type": "TaskManager", "controlPanel": "/Panel/Switch"}]}]}]}]},
      {"name": "Panel", "scale": [0, 0, 0], "children": [{"name": "Switch", "components": [{"type": "ControlsMechanism"}]}]},
      {"name": "Area", "position": [0, 0, 0], "components": [{"type": "MapAreaMechanism"}, {"type": "BoxVolume", "isTrigger": true, "size": [3, 3, 3]}]},
      {"name": "Water", "position": [20, 0, 0], "components": [{"type": "waterMechanism"}, {"type": "BoxVolume", "isTrigger": true, "size": [3, 3, 3]}]})");
    touch("/Machine", 0, 0, 0);
    auto& drive = comp<bh::VehicleController>("/Machine");
    EXPECT_FLOAT_EQ(drive.speed, 0);
    EXPECT_FLOAT_EQ(drive.brakeTorque, 100000);
    // The area switches itself off, so it cannot stop the tractor a second time.
    EXPECT_FALSE(active("/Area"));
    expectVec3Near(object("/Panel").transform().localScale(), Vec3(1, 1, 1), 1e-6f);
    EXPECT_FALSE(failed());
    // Water fails the level at once.
    enter("/Machine", 20, 0, 0);
    // Checked with no wait after the entry, so a delayed failure would not pass.
    EXPECT_TRUE(failed());
}

// Stones of one name are counted wherever they are (siblings may not share a name).
TEST_F(DrivingTest, SecondStoneNamedStoneCompletesTwoSecondsLater) {
    // The delimiter J is needed because the name "Stone (1)" contains a bracket followed by a
    // quote, which would end a plain raw string. The stone on the ledge starts at height 6 instead
    // of 2 and lands later, leaving a gap in which the count can be seen to stay at 1.
    level(R"J(
      {"name": "Target", "position": [0, 0, 0], "components": [{"type": "StoneFall"}, {"type": "BoxVolume", "size": [10, 1, 10]}]},
      {"name": "Stone", "position": [-2, 2, 0], "components": [{"type": "MeshRenderer"}, {"type": "MeshVolume"}, {"type": "RigidBody"}]},
      {"name": "Stone (1)", "position": [0, 2, 0], "components": [{"type": "MeshRenderer"}, {"type": "MeshVolume"}, {"type": "RigidBody"}]},
      {"name": "Ledge", "children": [
        {"name": "Stone", "position": [2, 6, 0], "components": [{"type": "MeshRenderer"}, {"type": "MeshVolume"}, {"type": "RigidBody"}]}]})J");
    auto& target = comp<bh::StoneFall>("/Target");
    framesUntil([&] { return target.count == 1; }, 2);
    // A counted stone loses its volume, so it cannot touch the target and be counted again.
    EXPECT_FALSE(eng().rootNamed("Stone")->getComponent<bh::MeshVolume>()->enabled());
    seconds(0.3);
    EXPECT_EQ(target.count, 1);  // "Stone (1)" has landed and is not counted
    framesUntil([&] { return target.count == 2; }, 3);
    const uint64_t at = eng().frameCount();
    framesUntil([this] { return completed(); }, 3);
    EXPECT_NEAR((eng().frameCount() - at) / 60.0, 2, kTol);
}

TEST_F(DrivingTest, LooseObjectSettlesWhereItTouchesTheGround) {
    level(R"(
      {"name": "Ground", "tag": "Terrain", "components": [{"type": "BoxVolume", "size": [20, 1, 20], "center": [0, -0.5, 0]}]},
      {"name": "Crate", "position": [0, 1, 0], "components": [{"type": "DestroyComponent"}, {"type": "BoxVolume"}, {"type": "RigidBody"}]})");
    framesUntil([this] { return object("/Crate").getComponent<bh::RigidBody>() == nullptr; }, 3);
    // The volume goes together with the body. Nothing holds the crate up any more, but without a
    // body nothing pulls it down either, so it must keep its place for the next second.
    EXPECT_EQ(object("/Crate").getComponent<bh::BoxVolume>(), nullptr);
    const Vec3 at = object("/Crate").transform().position();
    seconds(1);
    expectVec3Near(object("/Crate").transform().position(), at, 1e-6f);
}

TEST_F(DrivingTest, StonesHeldOnTheLedgeFallWhenPushedOrReleased) {
    // Other is turned by 90 degrees about Y so that its forward direction, +X, differs from the
    // default one.
    level(R"(
      {"name": "Stone", "position": [0, 0, 0], "components": [{"type": "MeshRenderer"}, {"type": "MeshVolume"},
          {"type": "RigidBody", "isKinematic": true}, {"type": "FallWhenPushed", "pushSpeed": 2}]},
      {"name": "Other", "position": [10, 0, 0], "rotation": [0, 90, 0], "components": [{"type": "MeshRenderer"}, {"type": "MeshVolume"},
          {"type": "RigidBody", "isKinematic": true}, {"type": "FallWhenPushed"}]})");
    // A kinematic body does not fall, so the stones stay put until something frees them.
    seconds(1);
    expectVec3Near(object("/Stone").transform().position(), Vec3(0, 0, 0), 1e-6f);
    touch("/Loader", -0.6f, 0, 0);  // the bucket pushes from the -X side
    EXPECT_FALSE(comp<bh::RigidBody>("/Stone").isKinematic);
    away("/Loader");
    seconds(0.5);
    // The stone moves away from the side it was pushed from, and falls as well.
    EXPECT_GT(object("/Stone").transform().position().x, 0.5f);
    EXPECT_LT(object("/Stone").transform().position().y, -0.5f);
    // Release is called by name and needs no contact, so it frees a stone that nothing has
    // touched.
    eng().runOperation(comp<bh::FallWhenPushed>("/Other"), "Release");
    seconds(0.5);
    EXPECT_GT(object("/Other").transform().position().x, 10.5f);  // along its forward (+X)
}

class CutterTest : public TaskTest {
protected:
    // Controls starts active, so the test can see the machine hide it; the button starts inactive
    // and full, so it can be seen to appear.
    void machine() {
        level(R"(
          {"name": "Machine", "components": [{"type": "WoodCutter", "Cutter": "/Machine/Cutter", "Dust": "/Dust",
              "woodenBlock": "/Block", "MachineTree": "/Log", "WCamera": "/Cam", "player": "/Car",
              "playerControlls": "/Controls", "cutterButton": "/Button"}],
           "children": [{"name": "Cutter", "children": [{"name": "Blade"}]}]},
          {"name": "Dust", "active": false}, {"name": "Block", "active": false}, {"name": "Log", "active": false},
          {"name": "Cam", "active": false}, {"name": "Controls"},
          {"name": "Button", "active": false, "components": [{"type": "Image", "imageType": "Filled", "fillAmount": 1}]})");
    }
    float fill() { return comp<bh::Image>("/Button").fillAmount; }
    // Runs the operation by name, the way the engine calls one, and can be repeated while a cut is
    // under way.
    void cut() { eng().runOperation(comp<bh::WoodCutter>("/Machine"), "Cut"); }
};

TEST_F(CutterTest, OneCutFollowsItsTimelineAndCompletesAt25AndAHalfSeconds) {
    machine();
    EXPECT_FALSE(active("/Car"));
    EXPECT_FALSE(active("/Controls"));
    EXPECT_TRUE(active("/Button"));
    cut();
    const uint64_t at = eng().frameCount();
    const auto since = [&] { return (eng().frameCount() - at) / 60.0; };
    EXPECT_TRUE(active("/Cam"));
    // The first drain happens at once, not after an interval: 1 - 0.01 = 0.99.
    EXPECT_NEAR(fill(), 0.99f, 1e-5f);
    framesUntil([this] { return active("/Dust"); }, 1);
    EXPECT_NEAR(since(), 0.5, kTol);
    EXPECT_TRUE(active("/Log"));
    seconds(10.05);
    // About 10.55 s have passed. The fill drops by 0.01 four times a second, so that is one call
    // at once and 42 more by 10.5 s, 43 in all, leaving 0.57. The tolerance allows for one call
    // more or less.
    EXPECT_NEAR(fill(), 1 - 0.01f * 43, 0.011f);
    expectVec3Near(object("/Machine/Cutter").transform().localPosition(), Vec3(-0.0004100525f, 0.0332502f, -0.0956f), 1e-6f);
    seconds(1.05);
    expectVec3Near(object("/Machine/Cutter/Blade").transform().localPosition(), Vec3(0.001196633f, 0.0088f, -0.0009198475f), 1e-6f);
    framesUntil([this] { return active("/Block"); }, 12);
    EXPECT_NEAR(since(), 21.5, kTol);
    EXPECT_FALSE(active("/Dust"));
    EXPECT_FALSE(active("/Log"));
    framesUntil([this] { return completed(); }, 5);
    // The block appears at 21.5 s and the level completes 4 s later.
    EXPECT_NEAR(since(), 25.5, kTol);
    EXPECT_FLOAT_EQ(fill(), 0);  // empty shortly before the end
}

TEST_F(CutterTest, SecondPressDrainsTwiceAsFastCompletesOnceAndTheFillStopsAtZero) {
    machine();
    cut();
    seconds(1);
    cut();
    seconds(1);
    // Nine calls of the first run and five of the second so far (each run calls at once).
    EXPECT_NEAR(fill(), 1 - 0.01f * (9 + 5), 0.021f);
    // Both runs are long over by now. Their calls together would take more than the full 1 from
    // the fill, so it must be held at zero, and the second run must not complete the level again.
    seconds(60);
    EXPECT_FLOAT_EQ(fill(), 0);
    EXPECT_EQ(logged("Level Complete Fun"), 1);
}

TEST_F(CutterTest, PausedGameHoldsTheCut) {
    machine();
    cut();
    seconds(5);
    eng().setTimeScale(0);
    const float held = fill();
    // Longer than the 20.5 s the cut still needs, so a timeline in real time would have finished
    // during the pause.
    seconds(30);
    EXPECT_FLOAT_EQ(fill(), held);
    EXPECT_FALSE(completed());
    EXPECT_FALSE(active("/Block"));
    eng().setTimeScale(1);
    // The cut goes on where it stopped: 25.5 - 5 = 20.5 s remain.
    EXPECT_NEAR(secondsToComplete(), 20.5, kTol);
}

}  // namespace
}  // namespace bhtest
