// The tractor's arms and front tools: slides that land on their ends, clamped and refused joint
// steps, exact axis values, the shared hydraulic pitch and the cylinder alignment, over one small
// vehicle scene.
#include <cmath>
#include <string>

#include "engine_test_support.h"
#include "platform/touch_input.h"
#include "vehicle/arm_steps.h"
#include "vehicle/front_arm.h"
#include "vehicle/front_bucket.h"
#include "vehicle/front_lift.h"
#include "vehicle/rear_arm.h"
#include "vehicle/ticks.h"

namespace bhtest {
namespace {

using bh::Json;
using bh::KeyCode;
using bh::Vec3;

// Poses reached by stepping or read back as Euler angles carry float error, so they are compared
// within 1e-3. Slides that must land on an end are compared with EXPECT_EQ instead.
void expectNear(const Vec3& actual, const Vec3& expected, float tol = 1e-3f) { expectVec3Near(actual, expected, tol); }

// One frame at time scale 1 is 1/60 s, so a speed of 60 is one unit (or degree) per frame.
constexpr float kPerFrame = 60;

// Components and their scene-set fields; a test patches single fields before the scene loads.
Json defaultComponents() {
    // No key is used twice here, so holding one key addresses one control. The bucket, the ticks
    // and the forks name "/Tractor" as their sound object, which is why their tests read the
    // tractor's pitch and not one of their own. Keep keys unique when adding a control, or tests
    // that hold a single key will move two parts.
    return Json::parse(R"({
      "RearArron": {
        "RearSlide": "/Tractor/Slider", "targetA_L": "/Tractor/LiftL", "targetB_R": "/Tractor/LiftR",
        "speed": 60, "KeyFOR_L": "Q", "KeyAB_L": "W", "forwardPos_L": [0, 0, 5], "rearPos_L": [0, 0, -5],
        "KeyFOR_R": "E", "KeyAB_R": "R", "forwardPos_R": [1, 0, 5], "rearPos_R": [1, 0, -5],
        "arrow0": "/Tractor/Carriage", "KeyFOR_Arrow": "T", "KeyAB_Arrow": "Y",
        "forwardPos_Arrow": [-3, 0, 0], "rearPos_Arrow": [3, 0, 0], "speedRear_Arron": 60,
        "Arrow1": "/Tractor/Arrow1", "KeyFOR_Arrow1": "Alpha1", "KeyAB_Arrow1": "F1", "speedRear_Arrow1": 60,
        "minValue_Arrow1": 0, "maxValue_Arrow1": 90, "myRotAxis_Arrow1": "YAxis",
        "Arrow2": "/Tractor/Arrow2", "KeyFOR_Arrow2": "Alpha2", "speedRear_Arrow2": 60,
        "minValue_Arrow2": 0, "maxValue_Arrow2": 90, "myRotAxis_Arrow2": "YAxis",
        "Arrow3": "/Tractor/Arrow3", "KeyFOR_Arrow3": "Alpha3", "speedRear_Arrow3": 60,
        "minValue_Arrow3": 0, "maxValue_Arrow3": 90, "myRotAxis_Arrow3": "YAxis",
        "Arrow4": "/Tractor/Arrow4", "KeyFOR_Arrow4": "Alpha4", "speedRear_Arrow4": 60,
        "minValue_Arrow4": 0, "maxValue_Arrow4": 90, "myRotAxis_Arrow4": "YAxis",
        "Jaw": "/Tractor/Jaw", "Driller": "/Tractor/Driller",
        "arrow5": "/Tractor/Arrow5", "KeyFOR_Arrow5": "U", "KeyAB_Arrow5": "I",
        "forwardPos_Arrow5": [0, 2, 0], "rearPos_Arrow5": [0, -2, 0], "speedRear_Arron5": 60,
        "Piston1F": "/Tractor/Piston1F", "Piston2F": "/Tractor/Piston2F"
      },
      "FrontArrow": {
        "KeyFOR1": "Z", "KeyAB1": "B", "KeyFOR2": "C", "KeyAB2": "V",
        "Det": "/Loader/Det", "arm": "/Loader/Arm", "plate": "/Loader/Plate",
        "armSpeed": 60, "plateSpeed": 60, "minArmAngle": 10, "maxArmAngle": 40,
        "minPlateAngle": 10, "maxPlateAngle": 40
      },
      "FrontBucket": {
        "KeyAB": "A", "KeyBAK": "S", "speed": 60, "minValue": 0, "maxValue": 30,
        "target": "/Bucket/Tool", "myRotAxis": "YAxis", "soundT": "/Tractor"
      },
      "Ticks": {
        "KeyAB": "D", "KeyBAK": "F", "speed": 60, "minValue": 0, "maxValue": 30,
        "target_Ticks": "/Ticks/Tool", "myRotAxis": "YAxis", "soundR": "/Tractor"
      },
      "FrontLift": {
        "targetA_L": "/Forks/L", "targetB_R": "/Forks/R", "speed": 60,
        "KeyAB_L": "G", "KeyBAK_L": "H", "forwardPos_L": [0, 3, 0], "rearPos_L": [0, -3, 0],
        "KeyAB_R": "J", "KeyBAK_R": "K", "forwardPos_R": [1, 3, 0], "rearPos_R": [1, -3, 0],
        "soundG": "/Tractor"
      }
    })");
}

Json part(const std::string& name, Vec3 position = {0, 0, 0}, Vec3 rotation = {0, 0, 0}) {
    return {{"name", name},
            {"position", {position.x, position.y, position.z}},
            {"rotation", {rotation.x, rotation.y, rotation.z}}};
}

// Tests patch `fields` and `parts` first, then call `load`, which reads both once to build the
// scene. After that, changing either has no effect, and poses must be changed through the
// transforms or the components. GoogleTest builds a new fixture for each test, so patches don't
// leak into the next one.
class VehicleArms : public EngineTest {
protected:
    Json fields = defaultComponents();
    // Start poses of the moved parts, by object name; a test changes them before `load`.
    std::map<std::string, Json> parts{
        {"LiftL", part("LiftL")},
        {"LiftR", part("LiftR", {1, 0, 0})},
        {"Carriage", part("Carriage")},
        {"Arrow1", part("Arrow1", {}, {0, 20, 0})},
        {"Arrow2", part("Arrow2", {}, {0, 20, 0})},
        {"Arrow3", part("Arrow3", {}, {0, 20, 0})},
        {"Arrow4", part("Arrow4", {}, {0, 20, 0})},
        {"Jaw", part("Jaw", {}, {0, 20, 0})},
        {"Driller", part("Driller")},
        {"Arrow5", part("Arrow5")},
        {"Piston1F", part("Piston1F", {0, 0, 0})},
        {"Piston2F", part("Piston2F", {2, 0, 2})},
        {"Arm", part("Arm", {}, {20, 0, 0})},
        {"Plate", part("Plate", {}, {20, 0, 0})},
        {"Det", part("Det", {}, {20, 0, 0})},
        {"BucketTool", part("Tool", {}, {0, 10, 0})},
        {"TicksTool", part("Tool", {}, {0, 10, 0})},
        {"ForkL", part("L")},
        {"ForkR", part("R", {1, 0, 0})},
    };

    // Works on a copy, so the stored defaults stay free of the "type" entry. `at` reports a type
    // that has no defaults, where indexing would quietly add an empty one.
    Json component(const std::string& type) {
        Json c = fields.at(type);
        c["type"] = type;
        return c;
    }

    // Call this before holding keys or setting axes, because it already runs a frame and input set
    // earlier would act in it. The parts are fetched with the map's `[]`, so a misspelled name
    // here adds a null entry to the scene instead of failing to compile.
    void load() {
        using A = std::vector<Json>;
        // The explicit Json conversions turn the vectors into arrays even when they are empty, so
        // a part without components still gets a valid list. Inside `load` this lambda hides the
        // fixture's `object(path)` lookup.
        auto object = [](const std::string& name, A components, A children) {
            return Json{{"name", name}, {"components", Json(components)}, {"children", Json(children)}};
        };
        // The slider starts midway because the carriage moves only at exactly 0 or 1. Starting at
        // an end would shift the carriage in the first frame of each test.
        Json slider = object("Slider", {Json{{"type", "Slider"}, {"value", 0.5}}}, {});
        Json audio = Json{{"type", "AudioSource"}};
        Json tractor = object("Tractor", {audio, component("RearArron")},
                              {slider, parts["LiftL"], parts["LiftR"], parts["Carriage"], parts["Arrow1"],
                               parts["Arrow2"], parts["Arrow3"], parts["Arrow4"], parts["Jaw"], parts["Driller"],
                               parts["Arrow5"], parts["Piston1F"], parts["Piston2F"]});
        // The loader has an audio source of its own, so the front arm's pitch can be checked apart
        // from the one the rear arm and the front tools share.
        Json loader = object("Loader", {audio, component("FrontArrow")}, {parts["Arm"], parts["Plate"], parts["Det"]});
        // The map key is "BucketTool" but the object itself is called "Tool", as is the one below
        // Ticks. This lets FrontTools build both paths in the same way.
        Json bucket = object("Bucket", {component("FrontBucket")}, {parts["BucketTool"]});
        Json ticks = object("Ticks", {component("Ticks")}, {parts["TicksTool"]});
        Json forks = object("Forks", {component("FrontLift")}, {parts["ForkL"], parts["ForkR"]});
        scene("Vehicle", Json(A{tractor, loader, bucket, ticks, forks}).dump());
        boot();
        frames(1);  // start: angles captured, nothing held
    }

    bh::Input& in() { return eng().input(); }
    // A held key stays down over any number of frames until `letGo`. Axis values likewise last
    // until they are set again, so tests zero an axis before they try another.
    void hold(KeyCode k) { in().setKey(k, true); }
    void letGo(KeyCode k) { in().setKey(k, false); }
    void axis(const std::string& name, float v) { in().setAxis(name, v); }

    bh::RearArron& rear() { return comp<bh::RearArron>("/Tractor"); }
    bh::FrontArrow& front() { return comp<bh::FrontArrow>("/Loader"); }
    float rearPitch() { return comp<bh::AudioSource>("/Tractor").pitch; }
    float frontPitch() { return comp<bh::AudioSource>("/Loader").pitch; }
    Vec3 pos(const std::string& path) { return object(path).transform().localPosition(); }
    // Angles come back in degrees from 0 up to 360, so a part placed at -20 reads as 340.
    Vec3 euler(const std::string& path) { return object(path).transform().localEuler(); }
};

// ---- rear arm ----

struct AxisCase {
    const char* axis;
    float value;
    const char* joint;  // nullptr: no joint may move
    float delta;        // degrees of yaw after one frame
};

// An axis drives its joint only at exactly -1 or 1, so 0.99 and even 0.999999 must do nothing.
// Slide has the opposite sign to the others: -1 takes Arrow1 from 20 to 21, while upperArm 1 takes
// Arrow2 from 20 to 21.
TEST_F(VehicleArms, RearJointsReactOnlyToExactAxisValuesWithTheirOwnSigns) {
    const AxisCase cases[] = {
        {"Slide", -1, "Arrow1", 1},   {"Slide", 1, "Arrow1", -1},    {"upperArm", 1, "Arrow2", 1},
        {"upperArm", -1, "Arrow2", -1}, {"LowerArm", 1, "Arrow3", 1}, {"LowerArm", -1, "Arrow3", -1},
        {"Hand", 1, "Arrow4", 1},     {"Hand", -1, "Arrow4", -1},    {"Hand", 0.99f, nullptr, 0},
        {"Slide", -0.5f, nullptr, 0}, {"upperArm", 0.999999f, nullptr, 0},
    };
    load();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.axis << " " << c.value);
        // The pitch doesn't fall back when an axis returns to 0, and the step that undoes the
        // previous case raises it again. Without this reset, the cases that expect 1.0 would read
        // a leftover 1.14.
        rear().audioF->pitch = 1;
        axis(c.axis, c.value);
        frames(1);
        axis(c.axis, 0);
        // Checking the four joints in each case also proves that an axis turns no joint but its
        // own.
        for (const char* j : {"Arrow1", "Arrow2", "Arrow3", "Arrow4"}) {
            const float expected = 20 + (c.joint && std::string(j) == c.joint ? c.delta : 0);
            EXPECT_NEAR(euler(std::string("/Tractor/") + j).y, expected, 1e-3f) << j;
        }
        EXPECT_FLOAT_EQ(rearPitch(), c.joint ? 1.14f : 1.0f);
        // Put the joint back for the next case.
        if (c.joint) {
            // The opposite value undoes the step, for example Slide -1 gives 21 and Slide 1
            // returns to 20. The next case can then expect 20 plus its own delta.
            axis(c.axis, -c.value);
            frames(1);
            axis(c.axis, 0);
        }
    }
}

// A full step would overshoot both ends: 4.5 + 1 is 5.5 and -1.2 - 1 is -2.2. The slide must stop
// on the end itself, and the three further frames with the keys still down show that it neither
// passes the end nor swings around it.
TEST_F(VehicleArms, SlidesLandExactlyOnTheirEndsAndStayThere) {
    parts["LiftL"] = part("LiftL", {0, 0, 4.5f});
    parts["Arrow5"] = part("Arrow5", {0, -1.2f, 0});
    load();
    hold(KeyCode::W);  // toward forwardPos_L (0, 0, 5), half a step away
    hold(KeyCode::U);  // toward rearPos_Arrow5 (0, -2, 0), 0.8 away
    frames(1);
    EXPECT_EQ(pos("/Tractor/LiftL"), Vec3(0, 0, 5));
    EXPECT_EQ(pos("/Tractor/Arrow5"), Vec3(0, -2, 0));
    frames(3);
    EXPECT_EQ(pos("/Tractor/LiftL"), Vec3(0, 0, 5));
    EXPECT_EQ(pos("/Tractor/Arrow5"), Vec3(0, -2, 0));
}

// The way to the end is (-3, 0, 4), of length 5, so a step of one unit moves by (-0.6, 0, 0.8).
// The slide takes the direct way and doesn't return to the line between its two ends first.
TEST_F(VehicleArms, SlideFromOffTheLineHeadsStraightForItsEnd) {
    parts["LiftR"] = part("LiftR", {4, 0, 1});  // forwardPos_R is (1, 0, 5): 3-4-5 away
    load();
    hold(KeyCode::R);
    frames(1);
    expectNear(pos("/Tractor/LiftR"), {4 - 0.6f, 0, 1 + 0.8f});
}

// The order of the two steps decides the result. LiftL stays at 5 on the forward step and then
// goes back to 4, while LiftR goes forward to -4 and then returns to -5. With the rear step first,
// they would finish at 5 and -4.
TEST_F(VehicleArms, BothKeysOfALiftPairRunForwardThenRear) {
    parts["LiftL"] = part("LiftL", {0, 0, 5});  // on the forward end
    parts["LiftR"] = part("LiftR", {1, 0, -5});  // on the rear end
    load();
    for (KeyCode k : {KeyCode::Q, KeyCode::W, KeyCode::E, KeyCode::R}) hold(k);
    frames(1);
    expectNear(pos("/Tractor/LiftL"), {0, 0, 4});  // settles one step from the forward end
    expectNear(pos("/Tractor/LiftR"), {1, 0, -5});
}

TEST_F(VehicleArms, CarriageMovesOnlyAtTheSliderEnds) {
    load();
    auto& slider = comp<bh::Slider>("/Tractor/Slider");
    struct {
        float value;
        float x;  // carriage x after one frame from 0
    } cases[] = {{0, -1}, {1, 1}, {0.001f, 0}, {0.5f, 0}, {0.999f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The carriage goes back to 0 before each case, so its x is the movement of that single
        // frame: -1 toward forwardPos_Arrow, 1 toward rearPos_Arrow, or 0.
        object("/Tractor/Carriage").transform().setLocalPosition({0, 0, 0});
        slider.setValue(c.value);
        frames(1);
        EXPECT_NEAR(pos("/Tractor/Carriage").x, c.x, 1e-4f);
    }
    slider.setValue(0);
    // Reset has to move the slider off its end. Otherwise the carriage would go on travelling
    // toward x = -3 in the two frames below.
    rear().Reset();
    EXPECT_FLOAT_EQ(slider.value(), 0.5f);
    const Vec3 before = pos("/Tractor/Carriage");
    frames(2);
    EXPECT_EQ(pos("/Tractor/Carriage"), before);
}

// Rear joints clamp a step to the range and don't refuse it. Arrow2 goes from 120 to 119 and is
// then cut to 90, and Arrow3 goes from 89.5 to 90.5 and is also cut to 90.
TEST_F(VehicleArms, RotaryJointsClampToTheirLimits) {
    parts["Arrow2"] = part("Arrow2", {}, {0, 120, 0});  // above its range [0, 90]
    parts["Arrow3"] = part("Arrow3", {}, {0, 89.5f, 0});
    load();
    axis("upperArm", -1);  // decreasing, but the start lies above the range: jumps to the limit
    axis("LowerArm", 1);   // half a step short of the upper limit
    frames(1);
    EXPECT_NEAR(euler("/Tractor/Arrow2").y, 90, 1e-3f);
    EXPECT_NEAR(euler("/Tractor/Arrow3").y, 90, 1e-3f);
    // The first frame already raised the pitch, so it is set back to 1 to show that the later
    // frames raise it again.
    rear().audioF->pitch = 1;
    frames(2);
    EXPECT_NEAR(euler("/Tractor/Arrow3").y, 90, 1e-3f);
    EXPECT_FLOAT_EQ(rearPitch(), 1.14f);  // active control at a limit still raises the pitch
}

// The Hand axis turns Arrow4 and the jaw by the same step, but each stops at its own limit. After
// three frames Arrow4 has stopped at 90 and the jaw is at 83. The jaw catches up seven frames
// later, so the starting gap of 9 degrees is gone when both turn back to 85.
TEST_F(VehicleArms, HandAndJawAreClampedEachOnItsOwn) {
    parts["Arrow4"] = part("Arrow4", {}, {0, 89, 0});
    parts["Jaw"] = part("Jaw", {}, {0, 80, 0});
    load();
    axis("Hand", 1);
    frames(3);
    EXPECT_NEAR(euler("/Tractor/Arrow4").y, 90, 1e-3f);
    EXPECT_NEAR(euler("/Tractor/Jaw").y, 83, 1e-3f);
    frames(20);
    EXPECT_NEAR(euler("/Tractor/Jaw").y, 90, 1e-3f);
    axis("Hand", -1);
    frames(5);  // now they turn together, at the same angle
    EXPECT_NEAR(euler("/Tractor/Arrow4").y, 85, 1e-3f);
    EXPECT_NEAR(euler("/Tractor/Jaw").y, 85, 1e-3f);
}

TEST_F(VehicleArms, AnAxisSelectionOutsideXYZTurnsNothing) {
    // Given as a number because no axis name stands for this value. Slide at -1 would otherwise
    // turn Arrow1 by one degree a frame, so an unchanged pose shows that the selection is ignored
    // without an error in the log.
    fields["RearArron"]["myRotAxis_Arrow1"] = 5;
    load();
    axis("Slide", -1);
    frames(2);
    expectNear(euler("/Tractor/Arrow1"), {0, 20, 0});
    EXPECT_EQ(logLineWith("Error"), "");
}

struct ReleaseCase {
    KeyCode key;
    float pitch;  // after the release frame
};

// Releasing a KeyFOR key brings the pitch back to 1, while releasing a KeyAB key leaves it raised.
// This holds whichever way the key moves its part: for the lifts, KeyAB heads for the forward end,
// but for Arrow5 it is KeyFOR that heads for the rear end.
TEST_F(VehicleArms, OnlyThePairsKeyForReleaseResetsTheRearPitch) {
    const ReleaseCase cases[] = {
        {KeyCode::W, 1.14f}, {KeyCode::Q, 1},      {KeyCode::R, 1.14f},      {KeyCode::E, 1},
        {KeyCode::I, 1.14f}, {KeyCode::U, 1},      {KeyCode::Alpha1, 1},     {KeyCode::F1, 1.14f},
        {KeyCode::T, 1},     {KeyCode::Alpha4, 1}, {KeyCode::Y, 1.14f},
    };
    load();
    for (const auto& c : cases) {
        SCOPED_TRACE(bh::keyName(c.key));
        // Starting from the raised value makes a reset visible as 1.0, even for keys that don't
        // raise the pitch themselves.
        rear().audioF->pitch = 1.14f;
        hold(c.key);
        frames(1);
        // The release is noticed by the frame that runs after it, so the press and the release
        // each need a frame of their own.
        letGo(c.key);
        frames(1);
        EXPECT_FLOAT_EQ(rearPitch(), c.pitch);
    }
}

// Frames still run at time scale 0, but speed times a zero frame time gives a step of 0. Slides,
// rotary joints and the front arm therefore keep their poses, while the pitch depends on the
// controls and not on the distance moved.
TEST_F(VehicleArms, TimeScaleZeroMovesNothingButThePitchStillFollows) {
    load();
    eng().setTimeScale(0);
    hold(KeyCode::W);
    axis("Hand", 1);
    axis("Lifter", -1);
    comp<bh::Slider>("/Tractor/Slider").setValue(0);
    frames(3);
    EXPECT_EQ(pos("/Tractor/LiftL"), Vec3(0, 0, 0));
    EXPECT_EQ(pos("/Tractor/Carriage"), Vec3(0, 0, 0));
    expectNear(euler("/Tractor/Arrow4"), {0, 20, 0});
    expectNear(euler("/Loader/Arm"), {20, 0, 0});
    EXPECT_FLOAT_EQ(rearPitch(), 1.14f);
    EXPECT_FLOAT_EQ(frontPitch(), 1.14f);  // a zero step lies inside the range
}

TEST_F(VehicleArms, CylinderHalvesPointAtEachOtherAfterTheFrame) {
    load();
    // Moved after start on purpose: the halves must be aligned again in each frame, not only when
    // the scene starts. The offset (0, 3, 4) has length 5, which gives the direction (0, 0.6, 0.8)
    // and its opposite for the other half.
    object("/Tractor/Piston2F").transform().setLocalPosition({0, 3, 4});
    frames(1);
    const auto& a = object("/Tractor/Piston1F").transform();
    const auto& b = object("/Tractor/Piston2F").transform();
    expectNear(a.forward(), Vec3(0, 0.6f, 0.8f));
    expectNear(b.forward(), Vec3(0, -0.6f, -0.8f));
    EXPECT_EQ(logLineWith("Error"), "");  // the pairs left empty are skipped
}

// ---- front loader arm ----

TEST_F(VehicleArms, FrontArmStepsCounterRotateThePlateAndLinkage) {
    // Lifter at 0.7 does nothing, as only exactly -1 or 1 counts. Two frames at -1 take the arm
    // from 20 to 22 and the plate and Det from 20 to 18, then one frame at 1 gives 21 and 19. The
    // Bucket axis turns the plate alone, from 19 back to 20.
    load();
    axis("Lifter", 0.7f);
    frames(1);
    expectNear(euler("/Loader/Arm"), {20, 0, 0});
    EXPECT_FLOAT_EQ(frontPitch(), 1.0f);
    axis("Lifter", -1);
    frames(2);
    expectNear(euler("/Loader/Arm"), {22, 0, 0});
    expectNear(euler("/Loader/Plate"), {18, 0, 0});
    expectNear(euler("/Loader/Det"), {18, 0, 0});
    EXPECT_FLOAT_EQ(frontPitch(), 1.14f);
    axis("Lifter", 1);
    frames(1);
    expectNear(euler("/Loader/Arm"), {21, 0, 0});
    expectNear(euler("/Loader/Plate"), {19, 0, 0});
    axis("Lifter", 0);
    axis("Bucket", -1);
    frames(1);
    expectNear(euler("/Loader/Plate"), {20, 0, 0});
    expectNear(euler("/Loader/Arm"), {21, 0, 0});
}

// The front arm differs from the rear joints here: a step past the limit is dropped whole, not cut
// to fit. 39.5 + 1 would be 40.5, so the arm stays at 39.5 and the pitch isn't raised. A step back
// to 38.5 lies inside the range and is accepted.
TEST_F(VehicleArms, FrontArmRefusesAStepThatWouldLeaveItsRange) {
    parts["Arm"] = part("Arm", {}, {39.5f, 0, 0});
    load();
    axis("Lifter", -1);
    frames(3);
    EXPECT_NEAR(front().armRot.x, 39.5f, 1e-3f);  // stays half a step short of 40
    EXPECT_FLOAT_EQ(frontPitch(), 1.0f);
    axis("Lifter", 1);
    frames(1);
    EXPECT_NEAR(front().armRot.x, 38.5f, 1e-3f);
}

// The captured 340 is compared with the range 10 to 40 as it stands. A step either way gives 341
// or 339, both outside, so each is refused and the arm can't work its way back.
TEST_F(VehicleArms, FrontArmWithACapturedAngleOutsideItsRangeCannotMove) {
    parts["Arm"] = part("Arm", {}, {-20, 0, 0});  // reported as 340
    load();
    for (float v : {-1.0f, 1.0f}) {
        axis("Lifter", v);
        frames(2);
        EXPECT_NEAR(front().armRot.x, 340, 1e-3f);
    }
}

// If the limits stayed reversed, no angle could be both above 40 and below 10, and every step
// would be refused. With the swap, the arm goes from 20 to 21, and the plate goes to 19 with the
// arm and to 18 by its own tilt.
TEST_F(VehicleArms, ReversedFrontRangesAreSwappedFromTheFirstFrame) {
    fields["FrontArrow"]["minArmAngle"] = 40;
    fields["FrontArrow"]["maxArmAngle"] = 10;
    fields["FrontArrow"]["minPlateAngle"] = 40;
    fields["FrontArrow"]["maxPlateAngle"] = 10;
    load();
    EXPECT_EQ(front().minArmAngle, 10);
    EXPECT_EQ(front().maxArmAngle, 40);
    EXPECT_EQ(front().minPlateAngle, 10);
    axis("Lifter", -1);
    axis("Bucket", 1);
    frames(1);
    EXPECT_NEAR(front().armRot.x, 21, 1e-3f);
    EXPECT_NEAR(front().plateRot.x, 18, 1e-3f);  // counter-rotated by the arm, then tilted
}

// The arm's counter-rotation isn't checked against the plate's range, so three arm steps take the
// plate from 11 to 8. Its own tilt is checked, and both 7 and 9 lie below 10, so both are refused.
// Lowering the arm angle turns the plate back up.
TEST_F(VehicleArms, PlatePushedOutOfRangeByTheArmAcceptsNoTilt) {
    parts["Plate"] = part("Plate", {}, {11, 0, 0});
    load();
    axis("Lifter", -1);
    frames(3);  // plate 11 -> 8, below its minimum of 10
    EXPECT_NEAR(front().plateRot.x, 8, 1e-3f);
    axis("Lifter", 0);
    for (float v : {-1.0f, 1.0f}) {
        axis("Bucket", v);
        frames(1);
        EXPECT_NEAR(front().plateRot.x, 8, 1e-3f);
    }
}

// The same rule as for the rear arm, but on the loader's own audio source: Z and C are KeyFOR keys
// and reset it, B and V are KeyAB keys and don't.
TEST_F(VehicleArms, OnlyKeyForReleasesResetTheFrontArmPitch) {
    const ReleaseCase cases[] = {{KeyCode::B, 1.14f}, {KeyCode::V, 1.14f}, {KeyCode::Z, 1}, {KeyCode::C, 1}};
    load();
    for (const auto& c : cases) {
        SCOPED_TRACE(bh::keyName(c.key));
        front().audioF->pitch = 1.14f;
        hold(c.key);
        frames(1);
        letGo(c.key);
        frames(1);
        EXPECT_FLOAT_EQ(frontPitch(), c.pitch);
    }
}

// ---- front tools: the bucket and the second tilting tool behave alike ----

struct ToolCase {
    // The type names both the component and the test instance, and the object is the root that
    // holds the tool. The keys must match the ones in defaultComponents; `up` is the key that
    // increases the angle.
    const char* type;
    const char* object;
    KeyCode up, down;
};

class FrontTools : public VehicleArms, public ::testing::WithParamInterface<ToolCase> {
protected:
    float toolAngle() { return euler(std::string("/") + GetParam().object + "/Tool").y; }
    // The stored angles drive the tool, so a test may place it there directly.
    void setStoredAngle(float yaw) {
        // Writes the component's angles and not the transform, so `toolAngle` shows the new value
        // only after a frame in which the tool is turned.
        if (std::string(GetParam().type) == "Ticks") comp<bh::Ticks>("/Ticks").myRotation = {0, yaw, 0};
        else comp<bh::FrontBucket>("/Bucket").myRotation = {0, yaw, 0};
    }
};

TEST_P(FrontTools, TiltClampsAtBothLimits) {
    // Both tools are placed, though each instance of the test reads only one of them. From 29.5,
    // the first step would give 30.5 and is cut to 30. The way down takes 30 frames, so 40 are
    // enough to reach 0 and press against it.
    parts["BucketTool"] = part("Tool", {}, {0, 29.5f, 0});
    parts["TicksTool"] = part("Tool", {}, {0, 29.5f, 0});
    load();
    hold(GetParam().up);
    frames(2);
    EXPECT_NEAR(toolAngle(), 30, 1e-3f);
    letGo(GetParam().up);
    hold(GetParam().down);
    frames(40);
    EXPECT_NEAR(toolAngle(), 0, 1e-3f);
}

// The up step runs before the down step. 15 goes to 16 and back to 15; 30 is held at 30 and then
// drops to 29, and repeats this each frame; 0 goes to 1 and back to 0. The reverse order would end
// at 30 and 1 in the last two cases.
TEST_P(FrontTools, BothKeysTogetherCancelOrSettleByTheLimits) {
    struct {
        float start, after;
    } cases[] = {{15, 15}, {30, 29}, {0, 0}};
    load();
    hold(GetParam().up);
    hold(GetParam().down);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        setStoredAngle(c.start);
        frames(3);
        EXPECT_NEAR(toolAngle(), c.after, 1e-3f);
    }
}

// The tool raises the tractor's pitch, and only the key that lowers the angle resets it on
// release. Releasing the other key leaves 1.14 in place, so the sound stays raised until the down
// key has been used.
TEST_P(FrontTools, OnlyTheKeyBakReleaseResetsTheRearPitch) {
    load();
    hold(GetParam().up);
    frames(1);
    EXPECT_FLOAT_EQ(rearPitch(), 1.14f);
    letGo(GetParam().up);
    frames(1);
    EXPECT_FLOAT_EQ(rearPitch(), 1.14f);
    hold(GetParam().down);
    frames(1);
    letGo(GetParam().down);
    frames(1);
    EXPECT_FLOAT_EQ(rearPitch(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(BucketAndTicks, FrontTools,
                         ::testing::Values(ToolCase{"FrontBucket", "Bucket", KeyCode::A, KeyCode::S},
                                           ToolCase{"Ticks", "Ticks", KeyCode::D, KeyCode::F}),
                         [](const auto& info) { return std::string(info.param.type); });

// ---- front forks ----

TEST_F(VehicleArms, ForksSlideToTheirEndsAndOnlyKeyBakReleasesResetThePitch) {
    // The left fork goes up to y = 3 and the right one down to y = -3, each in three of the five
    // frames. G and K are released together, and K, a KeyBAK key, is the one that resets the
    // pitch. J alone then leaves it raised, and H resets it.
    load();
    hold(KeyCode::G);
    hold(KeyCode::K);
    frames(5);
    EXPECT_EQ(pos("/Forks/L"), Vec3(0, 3, 0));
    EXPECT_EQ(pos("/Forks/R"), Vec3(1, -3, 0));
    letGo(KeyCode::G);
    letGo(KeyCode::K);
    frames(1);
    EXPECT_FLOAT_EQ(rearPitch(), 1.0f);
    rear().audioF->pitch = 1.14f;
    hold(KeyCode::J);
    frames(1);
    letGo(KeyCode::J);
    frames(1);
    EXPECT_FLOAT_EQ(rearPitch(), 1.14f);
    hold(KeyCode::H);
    frames(1);
    letGo(KeyCode::H);
    frames(1);
    EXPECT_FLOAT_EQ(rearPitch(), 1.0f);
}

// ---- the shared slide step, where exact arithmetic matters ----

TEST(ArmSteps, SlideStepLandsOnTheEndOrMovesAlongTheLine) {
    // Works on a bare scene object without the engine, so distances are given directly and no
    // frame time rounds them. The first two cases have start and end at the same point, where
    // dividing by the length would give NaN. The case toward (3, 4, 0) moves a fifth of the way,
    // to (0.6, 0.8, 0).
    bh::SceneObject o("Part");
    struct {
        Vec3 start, end;
        float distance;
        Vec3 expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 5, {0, 0, 0}},      // already there
        {{0, 0, 0}, {0, 0, 0}, -1, {0, 0, 0}},     // already there, even with a negative step
        {{0, 0, 0}, {0, 0, 2}, 2, {0, 0, 2}},      // exactly in reach
        {{0, 0, 0}, {0, 0, 2}, 3, {0, 0, 2}},      // would pass: lands on it
        {{0, 0, 0}, {3, 4, 0}, 1, {0.6f, 0.8f, 0}},
        {{0, 0, 0}, {0, 0, 2}, 0, {0, 0, 0}},      // a zero step (paused game) stays
    };
    for (const auto& c : cases) {
        o.transform().setLocalPosition(c.start);
        bh::slideStep(o.transform(), c.end, c.distance);
        expectNear(o.transform().localPosition(), c.expected, 1e-6f);
    }
}

}  // namespace
}  // namespace bhtest
