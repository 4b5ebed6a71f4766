// The simple car controller on the shipped Car prefab in a real physics world: brakes, wheel models,
// motor pitch and driving; and the first touch of scenario runs on the on-screen controls.
#include <cmath>
#include <string>

#include "engine_test_support.h"
#include "platform/touch_input.h"
#include "runner/scenario.h"
#include "vehicle/car_controller.h"
#include "vehicle/rotate_camera.h"

namespace bhtest {
namespace {

using bh::CarControllerEX;
using bh::KeyCode;
using bh::Quat;
using bh::Vec2;
using bh::Vec3;

float degreesBetween(const Quat& a, const Quat& b) {
    const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return 2 * std::acos(d) * 180.0f / 3.14159265f;
}

const char* const kFloor = R"({"name": "Floor", "position": [0, -0.5, 0],
                               "components": [{"type": "BoxVolume", "size": [200, 1, 200]}]})";

/// A yard with a floor and the shipped Car prefab resting on it; `extra` adds scene objects.
class CarTest : public EngineTest {
protected:
    void load(const std::string& extra = "") {
        shipped("prefabs/Car.json");
        shipped("sounds/motor.wav");
        scene("Yard", std::string("[") + kFloor + R"(, {"prefab": "Car", "position": [0, 1, 0]})" +
                          (extra.empty() ? "" : ", " + extra) + "]");
        boot();
        frames(90);  // settled on its springs
    }
    CarControllerEX& car() { return comp<CarControllerEX>("/Car"); }
    bh::WheelVolume& wheel(const char* name) { return comp<bh::WheelVolume>(std::string("/Car/") + name); }
    /// Runs frames until exactly one more physics step has run.
    void physicsStep() {
        const uint64_t before = eng().physicsSteps();
        while (eng().physicsSteps() == before) frames(1);
        ASSERT_EQ(eng().physicsSteps(), before + 1);
    }
    void axes(float accel, float steer) {
        bh::input().setAxis("Vertical", accel);
        bh::input().setAxis("Horizontal", steer);
    }
    void expectRear(float brake, float motor) {
        for (const char* w : {"WheelRL", "WheelRR"}) {
            EXPECT_FLOAT_EQ(wheel(w).brakeTorque, brake) << w;
            EXPECT_FLOAT_EQ(wheel(w).motorTorque, motor) << w;
        }
    }
};

TEST_F(CarTest, StartsTheMotorSetsTheCentreOfMassAndPairsEveryWheel) {
    load();
    auto& audio = comp<bh::AudioSource>("/Car");
    EXPECT_TRUE(audio.isPlaying());
    EXPECT_EQ(audio.playCount(), 1);
    expectVec3Near(comp<bh::RigidBody>("/Car").centerOfMass, Vec3(0, -0.25f, 0.1f), 1e-6f);
    const auto& w = car().wheelData();
    ASSERT_EQ(w.size(), 4u);
    const char* models[] = {"ModelFL", "ModelFR", "ModelRL", "ModelRR"};
    const char* cols[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w[i].wheelTransform.get(), &object(std::string("/Car/") + models[i])) << i;
        EXPECT_EQ(w[i].col.get(), &wheel(cols[i])) << i;
        EXPECT_FLOAT_EQ(w[i].wheelStartPos.y, -0.35f) << i;
    }
}

TEST_F(CarTest, BrakesCoastingKeyAndTheOneStepRelease) {
    load();
    const float accel = 400;  // the prefab's maxAccel
    struct Step {
        const char* what;
        float throttle, steer;
        int key;  // 1 press LeftShift, -1 release it, 0 leave it
        float brake, motor, frontSteer;
    };
    const Step steps[] = {
        {"throttle drives, no brake", 1, 0.5f, 0, 0, accel, 15},
        {"letting go coasts hard, the motor torque stays", 0, 0, 0, 980, accel, 0},
        {"the key brake replaces the coasting brake", 0, -1, 1, 50, accel, -30},
        {"releasing frees the wheels for one step", 0, 0, -1, 0, 0, 0},
        {"then the coasting brake is back", 0, 0, 0, 980, 0, 0},
        {"the key brake holds against reverse throttle", -1, 0, 1, 50, -accel, 0},
        {"releasing with throttle drives at once", -1, 0, -1, 0, -accel, 0},
        {"and goes on driving", -0.5f, 0, 0, 0, -accel / 2, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        axes(s.throttle, s.steer);
        if (s.key) bh::input().setKey(KeyCode::LeftShift, s.key > 0);
        physicsStep();
        expectRear(s.brake, s.motor);
        EXPECT_FLOAT_EQ(wheel("WheelFL").steerAngle, s.frontSteer);
        EXPECT_FLOAT_EQ(wheel("WheelFR").steerAngle, s.frontSteer);
        EXPECT_FLOAT_EQ(wheel("WheelFL").brakeTorque, 0);  // the front wheels only steer
        EXPECT_FLOAT_EQ(car().throttle(), s.throttle);
    }
}

TEST_F(CarTest, AReleaseInAFrameWithoutAPhysicsStepStillGetsItsStep) {
    load();
    axes(0, 0);
    bh::input().setKey(KeyCode::LeftShift, true);
    // Frames at 60 per second and steps at 50: one frame in six has no step. Find one, then the
    // next comes six frames later.
    int guard = 0;
    for (uint64_t before = eng().physicsSteps();; before = eng().physicsSteps()) {
        frames(1);
        if (eng().physicsSteps() == before) break;
        ASSERT_LT(++guard, 12);
    }
    frames(5);
    expectRear(50, 0);
    bh::input().setKey(KeyCode::LeftShift, false);
    const uint64_t before = eng().physicsSteps();
    frames(1);
    ASSERT_EQ(eng().physicsSteps(), before) << "the release frame was meant to have no step";
    expectRear(50, 0);
    physicsStep();
    expectRear(0, 0);
    physicsStep();
    expectRear(980, 0);
}

TEST_F(CarTest, WheelModelsSitOnTheGroundAndHangWhenLifted) {
    load();
    const auto& w = car().wheelData();
    const Vec3 up = object("/Car").transform().up();
    for (auto& d : w) {
        ASSERT_TRUE(d.col->isGrounded());
        const bh::Transform& m = d.wheelTransform->transform();
        // Its centre one model radius (0.35) above where the wheel touches.
        EXPECT_NEAR(glm::dot(m.position() - d.col->contactPoint(), up), 0.35f, 0.02f) << d.wheelTransform->name();
        EXPECT_FLOAT_EQ(m.localPosition().x, d.wheelStartPos.x);
        EXPECT_FLOAT_EQ(m.localPosition().z, d.wheelStartPos.z);
    }

    object("/Car").transform().setPosition(Vec3(0, 6, 0));  // lifted well off the floor
    for (int i = 0; i < 3; ++i) physicsStep();
    for (auto& d : w) {
        ASSERT_FALSE(d.col->isGrounded());
        EXPECT_FLOAT_EQ(d.wheelTransform->transform().localPosition().y, -0.35f - 0.1f) << d.wheelTransform->name();
    }

    frames(120);  // fallen, landed and settled
    for (auto& d : w) {
        ASSERT_TRUE(d.col->isGrounded());
        EXPECT_NEAR(glm::dot(d.wheelTransform->transform().position() - d.col->contactPoint(), up), 0.35f, 0.02f);
    }
}

TEST(CarSpin, AdvancesByTheRevolutionsAndStaysWithinOneTurn) {
    struct Case {
        float rotation, rpm, dt, expected;
    };
    const Case cases[] = {
        {0, 600, 0.02f, 72},      // 10 turns a second: a fifth of a turn per step
        {300, 600, 0.02f, 12},    // past a full turn
        {10, -600, 0.02f, 298},   // rolling backwards below 0
        {0, 3000, 0.02f, 0},      // exactly one turn
        {45, 0, 0.02f, 45},       // standing still
        {0, 600, 0, 0},           // no time passes
    };
    for (const Case& c : cases) {
        const float r = CarControllerEX::advanceSpin(c.rotation, c.rpm, c.dt);
        EXPECT_NEAR(r, c.expected, 1e-3f) << c.rotation << " at " << c.rpm << " rpm";
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 360);
    }
}

TEST_F(CarTest, DrivingTurnsTheModelsByTheWheelsRevolutionsAndSteering) {
    load();
    axes(1, 1);
    frames(30);
    const auto& rear = car().wheelData()[2];
    const auto& front = car().wheelData()[0];
    for (int i = 0; i < 5; ++i) {
        const float rpm = rear.col->rpm(), before = rear.rotation;
        physicsStep();
        EXPECT_GT(rpm, 0);  // rolling forward
        EXPECT_NEAR(rear.rotation, CarControllerEX::advanceSpin(before, rpm, 0.02f), 1e-3f);
    }
    // Spin about x, steering about y, a quarter turn about z.
    EXPECT_LT(degreesBetween(rear.wheelTransform->transform().localRotation(),
                             bh::quatFromEuler(Vec3(rear.rotation, 0, 90))),
              0.01f);
    EXPECT_LT(degreesBetween(front.wheelTransform->transform().localRotation(),
                             bh::quatFromEuler(Vec3(front.rotation, 30, 90))),
              0.01f);
}

TEST_F(CarTest, DrivesForwardTurnsAndCoastsToAStop) {
    load();
    const Vec3 start = object("/Car").transform().position();
    axes(1, 0);
    frames(60);
    const Vec3 driven = object("/Car").transform().position();
    EXPECT_GT(driven.z - start.z, 1);  // more than a metre in a second
    EXPECT_NEAR(driven.x, start.x, 0.05f);
    axes(1, 1);
    frames(60);
    EXPECT_GT(object("/Car").transform().position().x - driven.x, 0.2f);  // towards +x
}

// Coasting keeps the last motor torque and adds a larger brake torque, which must win.
TEST_F(CarTest, CoastingAfterThrottleStopsTheCar) {
    load();
    axes(1, 0);
    frames(60);
    axes(0, 0);
    frames(180);
    EXPECT_LT(glm::length(comp<bh::RigidBody>("/Car").velocity()), 0.1f);
}

TEST_F(CarTest, MotorPitchRisesWithEitherThrottleAndFallsWithout) {
    load();
    auto& audio = comp<bh::AudioSource>("/Car");
    const float dt = 1.0f / 60;
    for (float throttle : {1.0f, -1.0f}) {
        SCOPED_TRACE(throttle);
        audio.pitch = 1;
        axes(throttle, 0);
        physicsStep();  // the throttle reaches the sound from this step on
        const float from = audio.pitch;
        frames(30);
        // 30 frames of lerp towards 1.6 by dt x 0.8.
        const float expected = 1.6f - (1.6f - from) * std::pow(1 - dt * 0.8f, 30.0f);
        EXPECT_NEAR(audio.pitch, expected, 1e-4f);
        EXPECT_GT(audio.pitch, from);
    }
    axes(0, 0);
    physicsStep();
    const float from = audio.pitch;
    frames(30);
    EXPECT_NEAR(audio.pitch, 0.8f + (from - 0.8f) * std::pow(1 - dt * 1.5f, 30.0f), 1e-4f);
    // Paused, the pitch stands still.
    eng().setTimeScale(0);
    const float paused = audio.pitch;
    frames(10);
    EXPECT_FLOAT_EQ(audio.pitch, paused);
}

TEST_F(CarTest, AModelListShorterThanItsWheelsIsReportedAndTheRestWorks) {
    // A second car whose front list lacks a model.
    load(R"({"prefab": "Car", "name": "Odd", "position": [6, 1, 0],
             "overrides": [{"path": "", "set": {"CarControllerEX": {"wheelsF": ["ModelFL"]}}}]})");
    EXPECT_EQ(logLineWith("CarControllerEX on /Odd"), "CarControllerEX on /Odd: wheelsF holds 1 models for 2 wheels");
    EXPECT_EQ(logLineWith("Error in"), "");
    auto& odd = comp<CarControllerEX>("/Odd");
    ASSERT_EQ(odd.wheelData().size(), 4u);
    EXPECT_FALSE(odd.wheelData()[1].wheelTransform);
    // The unpaired model stays as built; the paired ones are seated.
    expectVec3Near(object("/Odd/ModelFR").transform().localPosition(), Vec3(0.85f, -0.35f, 1.1f), 1e-6f);
    EXPECT_NE(object("/Odd/ModelFL").transform().localPosition().y, -0.35f);
}

// ---- the first touch of scenario runs on the on-screen controls ----

/// Runs one `pointer X Y` line against the running engine, as a scenario would.
class TouchTest : public CarTest {
protected:
    void pointer(float x, float y) {
        const bh::ScenarioCommand* cmd = bh::findScenarioCommand("pointer");
        ASSERT_TRUE(cmd && cmd->parse);
        bh::ScenarioPlan plan;
        bh::ScenarioArgs args{"pointer", {std::to_string(x), std::to_string(y)}, 1, &plan};
        cmd->parse(args)(*run_);
    }
    void load(const std::string& extra) {
        CarTest::load(extra);
        run_ = std::make_unique<bh::ScenarioRun>("touch.scenario", eng());
    }
    void TearDown() override {
        run_.reset();
        CarTest::TearDown();
    }
    std::unique_ptr<bh::ScenarioRun> run_;
};

// A brake button on the left half (pixels 40..240, 520..680) and a steering pad on the right
// (pixels 1000..1200, 480..680) of the 1280 x 720 screen.
const char* const kControls = R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Brake", "components": [
        {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "anchoredPosition": [40, 40], "size": [200, 160]},
        {"type": "Image"}, {"type": "HoldButton", "key": "LeftShift"}]},
    {"name": "Pad", "components": [
        {"type": "UiRect", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
         "anchoredPosition": [-80, 40], "size": [200, 200]},
        {"type": "Image"}, {"type": "Joystick"}]}]})";

TEST_F(TouchTest, AHeldBrakeButtonBrakesUntilTheTouchLifts) {
    load(kControls);
    axes(0, 0);
    pointer(140, 600);
    EXPECT_TRUE(bh::input().pointerDown());
    physicsStep();
    EXPECT_TRUE(bh::input().held(KeyCode::LeftShift));
    expectRear(50, 0);
    pointer(600, 300);  // sliding off the button keeps it held, as a finger does
    physicsStep();
    expectRear(50, 0);
    pointer(-1, -1);  // off the screen: lifted where it last was
    EXPECT_FALSE(bh::input().pointerDown());
    EXPECT_EQ(bh::input().pointer(), Vec2(600, 300));
    physicsStep();
    EXPECT_FALSE(bh::input().held(KeyCode::LeftShift));
    expectRear(0, 0);
    physicsStep();
    expectRear(980, 0);
}

TEST_F(TouchTest, TheSteeringPadFollowsTheTouch) {
    load(kControls);
    pointer(1100, 580);  // the pad's centre: nothing yet
    physicsStep();
    EXPECT_FLOAT_EQ(wheel("WheelFL").steerAngle, 0);
    pointer(1200, 580);  // its right edge: full right
    physicsStep();
    EXPECT_NEAR(wheel("WheelFL").steerAngle, 30, 1e-3f);
    pointer(1100, 480);  // its top edge: full throttle, straight on
    physicsStep();
    EXPECT_NEAR(wheel("WheelFL").steerAngle, 0, 1e-3f);
    expectRear(0, 400);
    pointer(5000, 5000);
    physicsStep();
    EXPECT_FLOAT_EQ(bh::input().axis("Vertical"), 0);
    expectRear(980, 400);
}

TEST_F(TouchTest, ADragOffTheControlsTurnsARotatorsTarget) {
    load(R"({"name": "Model"}, {"name": "Rotator", "components": [{"type": "RotateCamera", "targetObject": "/Model",
             "toRotate": true, "rotateY": true, "horizontal": true}]})");
    auto& rotator = comp<bh::RotateCamera>("/Rotator");
    pointer(400, 300);
    rotator.TouchpadActivate();
    pointer(430, 300);  // 30 pixels at 0.1 degree per pixel
    physicsStep();
    EXPECT_NEAR(object("/Model").transform().localEuler().y, 3, 0.01f);
    pointer(430, 300);
    physicsStep();
    EXPECT_NEAR(object("/Model").transform().localEuler().y, 3, 0.01f);
}

TEST_F(TouchTest, PositionsMustBeFiniteNumbers) {
    const bh::ScenarioCommand* cmd = bh::findScenarioCommand("pointer");
    ASSERT_TRUE(cmd && cmd->parse);
    bh::ScenarioPlan plan;
    EXPECT_NO_THROW(cmd->parse(bh::ScenarioArgs{"pointer", {"-1", "1e9"}, 1, &plan}));
    EXPECT_THROW(cmd->parse(bh::ScenarioArgs{"pointer", {"x", "10"}, 1, &plan}), bh::ScenarioSyntaxError);
    EXPECT_THROW(cmd->parse(bh::ScenarioArgs{"pointer", {"10", "1e999"}, 1, &plan}), bh::ScenarioSyntaxError);
}

}  // namespace
}  // namespace bhtest
