// The orbit camera around the vehicle and the presentation rotator with its touch pad.
#include <cmath>
#include <string>

#include "engine_test_support.h"
#include "platform/settings_store.h"
#include "platform/touch_input.h"
#include "vehicle/camera_orbit.h"
#include "vehicle/rotate_camera.h"

namespace bhtest {
namespace {

using bh::KeyCode;
using bh::Quat;
using bh::Vec2;
using bh::Vec3;

// Absolute tolerance, shared by checks on positions and on degrees.
constexpr float kNear = 1e-3f;

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = kNear) { expectVec3Near(actual, expected, tolerance); }

// Takes the absolute dot product because q and -q are the same rotation, and caps it at 1 because
// rounding could push it above and make acos return NaN. The largest float below 1 already gives
// about 0.04 degrees, so the bounds of 0.01 and kNear used below pass just when the dot product
// rounds to exactly 1.
float degreesBetween(const Quat& a, const Quat& b) {
    const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return 2 * std::acos(d) * 180.0f / 3.14159265f;
}

// ---- orbit camera ----

/// A car away from the origin, a camera orbiting it and a camera with no car.
class OrbitTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // "Cam" gives neither a position nor a distance, so its pose comes from the component
        // alone; "Idle" has no target_Car and keeps the position written here.
        scene("Main", R"([{"name": "Car", "position": [10, 0, 5]},
                          {"name": "Cam", "components": [{"type": "CameraOrbitEx", "target_Car": "/Car"}]},
                          {"name": "Idle", "position": [1, 2, 3], "components": [{"type": "CameraOrbitEx"}]}])");
        boot();
        // The camera is placed during a frame, so one has to run before a test can read its pose.
        frames(1);
    }
    bh::CameraOrbitEx& orbit() { return comp<bh::CameraOrbitEx>("/Cam"); }
    bh::Transform& cam() { return object("/Cam").transform(); }
    Vec3 car() { return object("/Car").transform().position(); }
};

TEST_F(OrbitTest, StartsBehindTheCarAtTheSceneDistance) {
    // The default distance is 6 and the car stands at z = 5, so yaw 0 puts the camera at 5 - 6 =
    // -1.
    expectNear(cam().position(), Vec3(10, 0, -1));
    EXPECT_LT(degreesBetween(cam().rotation(), Quat(1, 0, 0, 0)), kNear);
}

TEST_F(OrbitTest, FollowsTheCarWhereverItEndsTheFrame) {
    // Moved between frames with no input: a single frame must carry the camera the whole way, with
    // no smoothing lag, to z = 0 - 6.
    object("/Car").transform().setPosition(Vec3(-3, 4, 0));
    frames(1);
    expectNear(cam().position(), Vec3(-3, 4, -6));
}

// Axis values held for `frames` frames, and the yaw and pitch in degrees expected afterwards.
struct DragCase {
    const char* name;
    float mouseX, mouseY;
    int frames;
    float yaw, pitch;
};

class OrbitDragTest : public OrbitTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(OrbitDragTest, TurnsByTheFixedGainsWithinThePitchRange) {
    const DragCase& c = GetParam();
    // An axis keeps its value until it is set again, so this one drag acts in each of the c.frames
    // frames.
    bh::input().setAxis("Mouse X", c.mouseX);
    bh::input().setAxis("Mouse Y", c.mouseY);
    frames(c.frames);
    EXPECT_NEAR(orbit().yaw(), c.yaw, kNear);
    EXPECT_NEAR(orbit().pitch(), c.pitch, kNear);
    // Rebuilds the pose independently from the expected angles: the offset of 6 behind is rotated
    // first and then added to the car's position, so the camera must both sit on the orbit and
    // look at the car.
    const Quat turn = bh::quatFromEuler(Vec3(c.pitch, c.yaw, 0));
    EXPECT_LT(degreesBetween(cam().rotation(), turn), 0.01f);
    expectNear(cam().position(), turn * Vec3(0, 0, -6) + car());
}

// Yaw gains 5 degrees per unit and frame (1 x 5 x 4 = 20) and pitch loses 2.4 (-(-1) x 2.4 x 10 =
// 24). A drag of 10 units would reach 240 degrees of pitch either way, so the range of -30 to 85
// cuts it off. Yaw is kept unwrapped at 10 x 5 x 10 = 500.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrbitDragTest,
    ::testing::Values(DragCase{"YawFiveDegreesPerUnitAndFrame", 1, 0, 4, 20, 0},
                      DragCase{"DragDownRaisesThePitch", 0, -1, 10, 0, 24},
                      DragCase{"PitchStopsAtTheTop", 0, -10, 10, 0, 85},
                      DragCase{"PitchStopsAtTheBottom", 0, 10, 10, 0, -30},
                      DragCase{"YawHasNoBound", 10, 0, 10, 500, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign of the scroll picks the direction and its size is ignored: 0.1 takes 6 down to 0 in six
// frames, then to -2 in two more. Zero is no stop, and a negative distance puts the eye on the
// other side of the car.
TEST_F(OrbitTest, ZoomStepsOneUnitPerFrameThroughZeroToTheFarSide) {
    bh::input().setAxis("Mouse ScrollWheel", 0.1f);
    frames(6);
    EXPECT_FLOAT_EQ(orbit().distance, 0);
    frames(2);
    bh::input().setAxis("Mouse ScrollWheel", 0);
    frames(1);
    EXPECT_FLOAT_EQ(orbit().distance, -2);
    // In front of the car now, still looking along +z: away from it.
    expectNear(cam().position(), car() + Vec3(0, 0, 2));
    EXPECT_GT(glm::dot(cam().forward(), cam().position() - car()), 0);

    // Thirty times the earlier scroll value, yet still one unit per frame: -2 + 3 = 1.
    bh::input().setAxis("Mouse ScrollWheel", -3);
    frames(3);
    EXPECT_FLOAT_EQ(orbit().distance, 1);
}

TEST_F(OrbitTest, RightShiftFreezesTheOrbitUntilReleased) {
    bh::input().setAxis("Mouse X", 1);
    bh::input().setKey(KeyCode::RightShift, true);
    frames(1);  // the press frame still turns, then freezes
    EXPECT_NEAR(orbit().yaw(), 5, kNear);
    EXPECT_TRUE(orbit().frozen());
    frames(5);
    EXPECT_NEAR(orbit().yaw(), 5, kNear);
    // The release frame lifts the freeze but does not turn yet. Had it turned, the yaw two frames
    // later would be 15 instead of 10.
    bh::input().setKey(KeyCode::RightShift, false);
    frames(1);
    EXPECT_FALSE(orbit().frozen());
    frames(1);
    EXPECT_NEAR(orbit().yaw(), 10, kNear);
}

TEST_F(OrbitTest, WithoutACarTheCameraStaysButStillZoomsAndFreezes) {
    auto& idle = comp<bh::CameraOrbitEx>("/Idle");
    bh::input().setAxis("Mouse X", 1);
    bh::input().setAxis("Mouse ScrollWheel", 1);
    bh::input().setKey(KeyCode::RightShift, true);
    // The first frame freezes the orbit and the second zooms all the same, so the distance goes 6,
    // 5, 4.
    frames(2);
    expectNear(object("/Idle").transform().position(), Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(idle.distance, 4);
    EXPECT_TRUE(idle.frozen());
    EXPECT_EQ(logLineWith("Error in"), "");
}

/// A car turned to face +X, so "behind" is not where yaw 0 would put the camera.
class TurnedCarOrbit : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A yaw of 90 turns the car's forward axis to +X, so its rear is at -X and the chase eye
        // starts at (-6, 0, 0) with yaw 90.
        scene("Main", R"([{"name": "Car", "rotation": [0, 90, 0]},
                          {"name": "Cam", "components": [{"type": "CameraOrbitEx", "target_Car": "/Car",
                                                          "recenterDelay": 2}]}])");
        boot();
        frames(1);
    }
    bh::CameraOrbitEx& orbit() { return comp<bh::CameraOrbitEx>("/Cam"); }
    Vec3 cam() { return object("/Cam").transform().position(); }
};

TEST_F(TurnedCarOrbit, StartsBehindAndSwingsBackOnlyAfterTheDelayWithoutInput) {
    expectNear(cam(), Vec3(-6, 0, 0));
    bh::input().setAxis("Mouse X", 1);
    frames(18);  // 90 degrees round
    bh::input().setAxis("Mouse X", 0);
    EXPECT_NEAR(orbit().yaw(), 180, kNear);
    // Left alone for less than the delay, it stays where the player put it.
    frames(100);
    EXPECT_NEAR(orbit().yaw(), 180, kNear);
    frames(200);
    EXPECT_NEAR(orbit().yaw(), 90, 1.0f);
    // The player's own setting wins over the scene's: 0 never swings back.
    eng().store().setInt(bh::CameraOrbitEx::kRecenterKey, 0);
    bh::input().setAxis("Mouse X", 1);
    frames(18);
    bh::input().setAxis("Mouse X", 0);
    // Nearly 7 seconds, well past the scene's delay. The tolerance of one degree remains because
    // this turn began from wherever the earlier swing had got to, within a degree of 90.
    frames(400);
    EXPECT_NEAR(orbit().yaw(), 180, 1.0f);
}

TEST_F(TurnedCarOrbit, ViewKeyCyclesChaseCabAndWork) {
    const Vec3 chase = cam();
    bh::input().setKey(KeyCode::Tab, true);
    frames(1);
    // Tab is let go after one frame so that the single press counts as a single step from chase to
    // cab.
    bh::input().setKey(KeyCode::Tab, false);
    EXPECT_EQ(orbit().view(), bh::CameraOrbitEx::Cab);
    // The driver's eye: up and a little ahead of the target, in the car's own frame (facing +X).
    expectNear(cam(), Vec3(0.05f, 1.5f, 0));
    frames(1);
    // Calling NextView directly takes the same step as the key. It changes the view at once, but
    // the camera moves in the next frame, hence the frames(1) before each position check.
    orbit().NextView();
    frames(1);
    EXPECT_EQ(orbit().view(), bh::CameraOrbitEx::Work);
    expectNear(cam(), Vec3(-6, 10, 0));
    // Looking down at the car.
    const Vec3 forward = object("/Cam").transform().rotation() * Vec3(0, 0, 1);
    // Below -0.5 means the view points more than 30 degrees under the horizon.
    EXPECT_LT(forward.y, -0.5f);
    orbit().NextView();
    frames(1);
    expectNear(cam(), chase);
}

// In the work view, working the tools (no drive input) leaves the heading where it was even when
// the body turns; driving turns the view with the vehicle again.
TEST_F(TurnedCarOrbit, WorkViewHoldsItsHeadingUntilTheVehicleIsDriven) {
    // Two steps without a frame between them go from chase past the cab straight to work.
    orbit().NextView();
    orbit().NextView();
    frames(1);
    expectNear(cam(), Vec3(-6, 10, 0));
    // The body turns from 90 to 60 degrees. If the view followed, the eye would leave (-6, 10, 0)
    // within the next two frames.
    object("/Car").transform().setRotation(bh::quatFromEuler(Vec3(0, 60, 0)));
    frames(2);
    expectNear(cam(), Vec3(-6, 10, 0));
    bh::input().setAxis("Vertical", 1);
    frames(1);
    bh::input().setAxis("Vertical", 0);
    const float r = 60 * 3.14159265f / 180;
    // Behind a car at yaw 60 is -6 x (sin 60, cos 60), about x = -5.2 and z = -3, with the height
    // of 10 unchanged.
    expectNear(cam(), Vec3(-6 * std::sin(r), 10, -6 * std::cos(r)), 1e-2f);
}

/// A vehicle body with its own box and a wall between it and the chase eye.
class WalledOrbit : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The orbit targets the Pivot, a child on the top face of the car's own box, so the line
        // to the eye starts at that box. The trigger Gate stands nearer than the Wall: if it
        // blocked, the eye would stop at about z = -1.45.
        scene("Main", R"([{"name": "Car", "components": [{"type": "RigidBody", "isKinematic": true},
                                                          {"type": "BoxVolume", "size": [2, 2, 4]}],
                           "children": [{"name": "Pivot", "position": [0, 1, 0]}]},
                          {"name": "Wall", "position": [0, 1, -3], "components": [{"type": "BoxVolume", "size": [6, 6, 0.5]}]},
                          {"name": "Gate", "position": [0, 1, -2], "components": [{"type": "BoxVolume", "isTrigger": true,
                                                                                   "size": [6, 6, 0.5]}]},
                          {"name": "Cam", "components": [{"type": "CameraOrbitEx", "target_Car": "/Car/Pivot"}]}])");
        boot();
        frames(3);  // the physics world has placed the volumes
    }
    Vec3 cam() { return object("/Cam").transform().position(); }
};

TEST_F(WalledOrbit, TheChaseEyeStopsInFrontOfASolidButNotOfItsOwnBodyOrATrigger) {
    // The wall's near face is at z = -2.75: the 0.3 m sphere stops 0.3 m before it.
    expectNear(cam(), Vec3(0, 1, -2.45f), 0.02f);
    // Without the wall the eye goes back to its full distance (6 m).
    object("/Wall").setActive(false);
    // The frames let a physics step pass so that the wall is gone from the world before the eye is
    // checked.
    frames(3);
    expectNear(cam(), Vec3(0, 1, -6), kNear);
}

// Inverted, dragging up turns the orbit the other way.
TEST_F(TurnedCarOrbit, InvertedVerticalOrbit) {
    bh::input().setAxis("Mouse Y", 1);
    frames(1);
    EXPECT_NEAR(orbit().pitch(), -2.4f, kNear);
    // Mouse Y is still 1, so the next frame adds 2.4 where the last one took it away and the pitch
    // returns to 0. The stored setting takes effect while the game runs, without a reload.
    eng().store().setInt(bh::CameraOrbitEx::kInvertYKey, 1);
    frames(1);
    EXPECT_NEAR(orbit().pitch(), 0, kNear);
}

// Adds or subtracts at most one turn, and does so past 360 either way: -370 becomes -10 and 400
// becomes 40. An angle such as 200 is not turned into -160, so it clamps to the upper bound of 85
// and not to -30.
TEST(OrbitClampAngle, WrapsOnceThenClamps) {
    EXPECT_FLOAT_EQ(bh::CameraOrbitEx::ClampAngle(-370, -30, 85), -10);
    EXPECT_FLOAT_EQ(bh::CameraOrbitEx::ClampAngle(400, -30, 85), 40);
    EXPECT_FLOAT_EQ(bh::CameraOrbitEx::ClampAngle(200, -30, 85), 85);
    EXPECT_FLOAT_EQ(bh::CameraOrbitEx::ClampAngle(-100, -30, 85), -30);
}

// ---- presentation rotator ----

/// A shown model, a camera in a rig and the rotator; `fields` adds the rotator's settings.
class RotatorTest : public EngineTest {
protected:
    // `fields` is pasted straight after the last JSON value, so it must be empty or begin with a
    // comma.
    void load(const std::string& fields) {
        scene("Main", R"([{"name": "Model"},
                          {"name": "Rig", "children": [{"name": "Cam", "position": [1, 2, -10]}]},
                          {"name": "Rotator", "components": [{"type": "RotateCamera", "targetObject": "/Model",
                              "Camera": "/Rig/Cam", "CamNearPos": -4, "CamFarPos": -12)" +
                             fields + "}]}]");
        bh::Engine& e = start();
        // Set before boot so that the pointer has a known, unpressed start; the tests' drags are
        // written relative to (100, 100).
        e.input().setPointer(Vec2(100, 100), false);
        e.boot();
        frames(1);
    }
    bh::RotateCamera& rotator() { return comp<bh::RotateCamera>("/Rotator"); }
    bh::Transform& model() { return object("/Model").transform(); }

    /// Runs frames until exactly one more physics step has run.
    void physicsStep() {
        const uint64_t before = eng().physicsSteps();
        while (eng().physicsSteps() == before) frames(1);
        // Frames are shorter than physics steps, so one frame should add at most one step. A
        // failed ASSERT here returns from this helper but not from the calling test, which carries
        // on.
        ASSERT_EQ(eng().physicsSteps(), before + 1);
    }
    // `to` is an absolute screen position with the pointer pressed, not an offset.
    void drag(const Vec2& to) { bh::input().setPointer(to, true); }
};

struct PadCase {
    const char* name;
    const char* fields;
    Vec2 delta;  // pointer movement in pixels
    Vec3 position, euler, scale;
};

class RotatorPadTest : public RotatorTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(RotatorPadTest, TheDragActsBySpeedPerPixel) {
    const PadCase& c = GetParam();
    load(c.fields);
    // Activation takes the current pointer as the reference, so it has to come before the drag;
    // the physics step then applies the movement to the model.
    rotator().TouchpadActivate();
    drag(Vec2(100, 100) + c.delta);
    physicsStep();
    expectNear(model().position(), c.position);
    expectNear(model().localEuler(), c.euler, 0.01f);
    expectNear(model().localScale(), c.scale);
}

// The default speed is 0.1 per pixel: 30 pixels turn 3 degrees, and a uniform scale grows to 1 +
// 0.1 x (10 + 5) = 2.5 on all axes though just scaleX is chosen. In the move case vertical is off,
// so the 9 pixels are ignored and the horizontal 4 x 0.5 = 2 drives both X and Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotatorPadTest,
    ::testing::Values(
        PadCase{"ThirtyPixelsTurnThreeDegrees", R"(, "toRotate": true, "rotateY": true, "horizontal": true)",
                Vec2(30, 0), Vec3(0), Vec3(0, 3, 0), Vec3(1)},
        PadCase{"VerticalDragTurnsAboutX", R"(, "toRotate": true, "rotateX": true, "vertical": true, "horizontal": true)",
                Vec2(0, 20), Vec3(0), Vec3(2, 0, 0), Vec3(1)},
        PadCase{"VerticalDragIgnoredWhenOff", R"(, "toRotate": true, "rotateY": true, "horizontal": true)",
                Vec2(0, 50), Vec3(0), Vec3(0), Vec3(1)},
        PadCase{"MovesAlongItsOwnAxes", R"(, "toMove": true, "movementX": true, "movementZ": true,
                   "horizontal": true, "speed": 0.5)",
                Vec2(4, 9), Vec3(2, 0, 2), Vec3(0), Vec3(1)},
        PadCase{"ScalesUniformlyByBothDrags", R"(, "toScale": true, "scaleUniform": true, "scaleX": true,
                   "horizontal": true, "vertical": true)",
                Vec2(10, 5), Vec3(0), Vec3(0), Vec3(2.5f)},
        PadCase{"ScalesOnlyTheChosenAxis", R"(, "toScale": true, "scaleY": true, "vertical": true)",
                Vec2(7, 10), Vec3(0), Vec3(0), Vec3(1, 2, 1)},
        PadCase{"NothingChosenNothingMoves", R"(, "horizontal": true, "vertical": true)", Vec2(30, 30), Vec3(0),
                Vec3(0), Vec3(1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RotatorTest, TurnsAboutItsOwnAxesByDefault) {
    load(R"(, "toRotate": true, "rotateX": true, "horizontal": true)");
    // With the model yawed by 90 degrees its own X axis differs from the world's. Unturned, local
    // and global rotation would give the same result and the test would prove nothing.
    model().setLocalEuler(Vec3(0, 90, 0));
    const Quat before = model().rotation();
    rotator().TouchpadActivate();
    drag(Vec2(200, 100));  // 100 px: 10 degrees
    physicsStep();
    EXPECT_LT(degreesBetween(model().rotation(), before * bh::quatAngleAxis(10, Vec3(1, 0, 0))), 0.01f);
}

TEST_F(RotatorTest, TurnsAboutTheWorldsAxesWhenGlobal) {
    load(R"(, "toRotate": true, "rotateX": true, "horizontal": true, "globalRotation": true)");
    model().setLocalEuler(Vec3(0, 90, 0));
    const Quat before = model().rotation();
    rotator().TouchpadActivate();
    drag(Vec2(200, 100));
    physicsStep();
    // The turn multiplies from the left, about the world's X axis; the local case above multiplies
    // from the right.
    EXPECT_LT(degreesBetween(model().rotation(), bh::quatAngleAxis(10, Vec3(1, 0, 0)) * before), 0.01f);
}

TEST_F(RotatorTest, OnlyAnActivePadDragsAndItMeasuresFromTheActivation) {
    load(R"(, "toRotate": true, "rotateY": true, "horizontal": true)");
    drag(Vec2(400, 100));
    physicsStep();
    EXPECT_NEAR(model().localEuler().y, 0, kNear);

    rotator().TouchpadActivate();  // the pointer is at 400 now
    drag(Vec2(420, 100));
    physicsStep();
    EXPECT_NEAR(model().localEuler().y, 2, 0.01f);
    // Each step uses up the movement since the last one: 10 new pixels add 1 degree. Measuring
    // from the activation each time would add 3 and end at 5.
    drag(Vec2(430, 100));
    physicsStep();
    EXPECT_NEAR(model().localEuler().y, 3, 0.01f);

    rotator().TouchpadDeactivate();
    // 170 pixels would turn the model 17 degrees if the pad were still active.
    drag(Vec2(600, 100));
    physicsStep();
    EXPECT_NEAR(model().localEuler().y, 3, 0.01f);
}

TEST_F(RotatorTest, ResettingThePointerDropsTheDragSoFar) {
    load(R"(, "toRotate": true, "rotateY": true, "horizontal": true)");
    ASSERT_TRUE(eng().runOperation(rotator(), "TouchpadActivate"));
    frames(1);
    drag(Vec2(300, 100));
    // The pointer's current place becomes the new reference before any step has seen the drag;
    // otherwise its 200 pixels would turn the model 20 degrees.
    rotator().ResetMousePosition();
    physicsStep();
    EXPECT_NEAR(model().localEuler().y, 0, kNear);
}

// Each step turns by -0.1 degrees, and the Euler angle reads back within one turn, so the
// expectation counts down from 360.
TEST_F(RotatorTest, SelfRotationTurnsAgainstPositiveYawEachPhysicsStep) {
    load(R"(, "selfRot": true)");
    const uint64_t start = eng().physicsSteps();
    for (int i = 0; i < 10; ++i) physicsStep();
    EXPECT_EQ(eng().physicsSteps() - start, 10u);
    // Ten steps after loading, plus the steps of the first frames.
    const float turned = 0.1f * static_cast<float>(eng().physicsSteps());
    EXPECT_NEAR(model().localEuler().y, 360 - turned, 0.01f);

    ASSERT_TRUE(eng().runOperation(rotator(), "stopSelfRot"));
    const float stopped = model().localEuler().y;
    physicsStep();
    EXPECT_NEAR(model().localEuler().y, stopped, kNear);
    ASSERT_TRUE(eng().runOperation(rotator(), "ContinueSelfRot"));
    physicsStep();
    EXPECT_NEAR(model().localEuler().y, stopped - 0.1f, 0.01f);
}

TEST_F(RotatorTest, TheCameraSlidesToNearAndFarOverOneSecond) {
    load("");
    bh::Transform& cam = object("/Rig/Cam").transform();
    ASSERT_TRUE(eng().runOperation(rotator(), "MoveNear"));
    frames(30);
    EXPECT_GT(cam.localPosition().z, -10);
    EXPECT_LT(cam.localPosition().z, -4);
    // Together with the 30 before, 61 frames: one more than a second, so the slide has surely
    // ended. It changes local z alone and leaves x and y at 1 and 2.
    frames(31);
    expectNear(cam.localPosition(), Vec3(1, 2, -4));
    ASSERT_TRUE(eng().runOperation(rotator(), "MoveFar"));
    // The way from -4 to -12 is longer than the first slide's 6 units but takes the same second,
    // so the duration is fixed and not the speed.
    frames(61);
    expectNear(cam.localPosition(), Vec3(1, 2, -12));
}

}  // namespace
}  // namespace bhtest
