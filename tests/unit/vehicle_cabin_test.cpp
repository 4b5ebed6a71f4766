// The cabin's doors and windows, the tool and control-set switches, the control panels and the
// spinning parts, each on a small scene of its own.
#include <cmath>
#include <string>

#include "engine_test_support.h"
#include "platform/touch_input.h"
#include "vehicle/attachments.h"
#include "vehicle/cabin.h"
#include "vehicle/controls_panel.h"
#include "vehicle/wheel_mover.h"

namespace bhtest {
namespace {

using bh::KeyCode;
using bh::Quat;
using bh::Vec3;

/// Degrees between two rotations.
float degreesBetween(const Quat& a, const Quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // lift the dot product slightly above 1, where acos gives NaN, hence the cap.
    const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
    // The dot product is the cosine of half the angle: for a yaw of 90 against no turn it is about
    // 0.707, so acos gives 45 degrees, doubled to 90. Just below 1, float steps are so coarse that
    // the smallest result above 0 is about 0.04 degrees, so the limits of 0.01 and 0.001 used
    // below both ask for a dot product that rounds to 1.
    return 2 * std::acos(d) * 180.0f / 3.14159265f;
}

Quat yawBy(float degrees) { return bh::quatAngleAxis(degrees, Vec3(0, 1, 0)); }

// ---- doors and windows ----

/// A cabin whose four panels open by 90, 80, 45 and 30 degrees on the keys 1 to 4; the right door
/// starts tilted so that its own up axis is not the world's.
class CabinTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        shipped("sounds/door_clunk.wav", "sounds/door.wav");
        scene("Main", R"([{"name": "Tractor",
            "components": [{"type": "AudioSource"},
                {"type": "Cabin", "doorS": "sounds/door.wav", "Door_Left": "/Tractor/DoorL", "keyLeftDoor": "Alpha1", "angelFB_LeftDoor": 90,
                 "Door_Right": "/Tractor/DoorR", "keyRightDoor": "Alpha2", "angelFB_RightDoor": 80,
                 "Window_Left": "/Tractor/WinL", "keyLeftWindow": "Alpha3", "angelFB_LeftWindow": 45,
                 "Window_Right": "/Tractor/WinR", "keyRightWindow": "Alpha4", "angelFB_RightWindow": 30}],
            "children": [{"name": "DoorL"}, {"name": "DoorR", "rotation": [30, 0, 0]},
                         {"name": "WinL"}, {"name": "WinR"}]}])");
        boot();
        frames(1);
        // Taken before any key is pressed, as this is the closed pose from which the right door's
        // opening is measured.
        closedRight = panel("DoorR").localRotation();
    }

    bh::Transform& panel(const std::string& name) { return object("/Tractor/" + name).transform(); }
    bh::Cabin& cabin() { return comp<bh::Cabin>("/Tractor"); }
    int sounds() { return comp<bh::AudioSource>("/Tractor").playCount(); }

    /// Presses the keys in one frame and lets them go in the next.
    void tap(std::initializer_list<KeyCode> keys) {
        // A tap costs two frames, and a panel swings in both of them. The frame counts in the
        // tests include them.
        for (KeyCode k : keys) bh::input().setKey(k, true);
        frames(1);
        for (KeyCode k : keys) bh::input().setKey(k, false);
        frames(1);
    }

    Quat closedRight;
};

TEST_F(CabinTest, APressSwingsThePanelSmoothlyOpenWithTheDoorSound) {
    tap({KeyCode::Alpha1});
    // The flag tells what the next press will do, so it turns false as soon as the panel starts to
    // open, long before it is fully open.
    EXPECT_FALSE(cabin().opensNextLeftDoor());
    EXPECT_EQ(sounds(), 1);
    const auto played = comp<bh::AudioSource>("/Tractor").takeOneShots();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clip, cabin().doorS);
    EXPECT_FLOAT_EQ(played[0].volumeScale, 0.7f);
    // Each frame closes about 3 x 1/60 of the remaining angle (a rotation blend, so not exactly).
    const float afterTap = degreesBetween(panel("DoorL").localRotation(), yawBy(90));
    // Two frames have passed, which leaves about 90 x 0.95 x 0.95, or 81 degrees. The bounds leave
    // room for the blend not being exactly linear in the angle.
    EXPECT_GT(afterTap, 80.0f);
    EXPECT_LT(afterTap, 85.0f);
    // Together with the tap's two frames this makes 60, and 90 x 0.95^60 is about 4.2 degrees.
    frames(58);  // one second after the press: about a twentieth remains
    const float afterSecond = degreesBetween(panel("DoorL").localRotation(), yawBy(90));
    EXPECT_GT(afterSecond, 3.5f);
    EXPECT_LT(afterSecond, 5.5f);
    frames(240);
    EXPECT_LT(degreesBetween(panel("DoorL").localRotation(), yawBy(90)), 0.01f);
    // The other panels did not move.
    EXPECT_LT(degreesBetween(panel("WinL").localRotation(), Quat(1, 0, 0, 0)), 1e-3f);
}

TEST_F(CabinTest, ThePanelTurnsAboutItsOwnUpAxis) {
    tap({KeyCode::Alpha2});
    frames(400);
    // Multiplying the yaw on the right turns the door about its own tilted up axis. A turn about
    // the parent's up axis would be yawBy(80) * closedRight, a different pose for a door tilted by
    // 30 degrees.
    EXPECT_LT(degreesBetween(panel("DoorR").localRotation(), closedRight * yawBy(80)), 0.01f);
}

// After 15 frames about 90 x 0.95^15, or 42 degrees, remain, so the door has swung roughly 48. The
// second press doesn't wait for the swing to finish: the angle is already smaller two frames
// later, and the door returns to its closed pose with a second sound.
TEST_F(CabinTest, ASecondPressMidSwingReversesItBackToTheClosedPose) {
    bh::input().setKey(KeyCode::Alpha1, true);
    frames(1);
    bh::input().setKey(KeyCode::Alpha1, false);
    frames(14);  // a quarter second in
    const float swung = degreesBetween(panel("DoorL").localRotation(), Quat(1, 0, 0, 0));
    EXPECT_GT(swung, 20.0f);
    EXPECT_LT(swung, 70.0f);
    tap({KeyCode::Alpha1});
    EXPECT_TRUE(cabin().opensNextLeftDoor());
    EXPECT_LT(degreesBetween(panel("DoorL").localRotation(), Quat(1, 0, 0, 0)), swung);
    frames(400);
    EXPECT_LT(degreesBetween(panel("DoorL").localRotation(), Quat(1, 0, 0, 0)), 0.01f);
    EXPECT_EQ(sounds(), 2);
}

// The keys are handled independently, so one press must not hide the other, and the sound plays
// once for each panel. The left door's flag shows that a panel whose key wasn't pressed stays out
// of it.
TEST_F(CabinTest, KeysPressedInTheSameFrameEachToggleAndEachPlayTheSound) {
    tap({KeyCode::Alpha3, KeyCode::Alpha4});
    EXPECT_FALSE(cabin().opensNextLeftWindow());
    EXPECT_FALSE(cabin().opensNextRightWindow());
    EXPECT_TRUE(cabin().opensNextLeftDoor());
    EXPECT_EQ(sounds(), 2);
    frames(400);
    EXPECT_LT(degreesBetween(panel("WinL").localRotation(), yawBy(45)), 0.01f);
    EXPECT_LT(degreesBetween(panel("WinR").localRotation(), yawBy(30)), 0.01f);
}

// The toggle reacts to the key going down, not to its being held. Otherwise the panel would change
// direction in each of the 30 frames.
TEST_F(CabinTest, HoldingTheKeyTogglesOnlyOnce) {
    bh::input().setKey(KeyCode::Alpha1, true);
    frames(30);
    EXPECT_FALSE(cabin().opensNextLeftDoor());
    EXPECT_EQ(sounds(), 1);
}

class BareCabinTest : public EngineTest {};

// The unset left window shares its key with the door, so a single press goes through both. The
// missing window and the missing audio source must neither stop the door nor log an error. The key
// can stay down for the 400 frames because holding it toggles only once.
TEST_F(BareCabinTest, ACabinWithoutWindowsOrSoundStillWorksItsDoors) {
    scene("Main", R"([{"name": "Tractor",
        "components": [{"type": "Cabin", "Door_Left": "/Tractor/DoorL", "keyLeftDoor": "Alpha1",
                        "angelFB_LeftDoor": 90, "keyLeftWindow": "Alpha1", "angelFB_LeftWindow": 90}],
        "children": [{"name": "DoorL"}]}])");
    boot();
    frames(1);
    bh::input().setKey(KeyCode::Alpha1, true);
    frames(400);
    EXPECT_LT(degreesBetween(object("/Tractor/DoorL").transform().localRotation(), yawBy(90)), 0.01f);
    EXPECT_EQ(logLineWith("Error in"), "");
}

// ---- tools and control sets ----

/// Three front tools (lift, bucket, forks) and two rear tools (digger, jaw); the lift and the digger
/// are shown at start, with the lift's control set.
class AttachmentTest : public EngineTest {
protected:
    // Objects without an "active" entry start shown, so Lift, Digger and LiftSet agree with the
    // remembered indices 0 and 0. Changing one of them alone would break the cases that expect
    // "100|10|0100".
    void SetUp() override {
        EngineTest::SetUp();
        scene("Main", R"([{"name": "Vehicle",
            "components": [{"type": "AttachableMechanism",
                "FrontAttachments": ["/Vehicle/Lift", "/Vehicle/Bucket", "/Vehicle/Forks"],
                "RearAttachments": ["/Vehicle/Digger", "/Vehicle/Jaw"],
                "RearControls": "/Vehicle/RearSet", "BucketControls": "/Vehicle/BucketSet",
                "LifterControls": "/Vehicle/LifterSet", "FrontLiftControls": "/Vehicle/LiftSet"}],
            "children": [{"name": "Lift"}, {"name": "Bucket", "active": false}, {"name": "Forks", "active": false},
                         {"name": "Digger"}, {"name": "Jaw", "active": false},
                         {"name": "RearSet", "active": false}, {"name": "BucketSet", "active": false},
                         {"name": "LifterSet", "active": false}, {"name": "LiftSet"}]}])");
        boot();
        frames(1);
    }

    bh::AttachableMechanism& mech() { return comp<bh::AttachableMechanism>("/Vehicle"); }

    /// Which objects are shown: front tools, rear tools, then the sets rear, lift, bucket, lifter.
    std::string shown() {
        // One digit for each object, with bars between the groups. The start state reads
        // "100|10|0100": lift shown, digger shown, and the second of the four sets, LiftSet,
        // shown.
        std::string s;
        for (const char* n : {"Lift", "Bucket", "Forks", "|", "Digger", "Jaw", "|", "RearSet", "LiftSet",
                              "BucketSet", "LifterSet"})
            s += n[0] == '|' ? "|" : (object(std::string("/Vehicle/") + n).activeFlag() ? "1" : "0");
        return s;
    }
};

struct SwitchCase {
    const char* name;
    // RearControllers takes no argument, so the number listed with it is ignored.
    std::vector<std::pair<const char*, int>> calls;  // operation and argument, in order
    const char* shown;                               // as AttachmentTest::shown writes it
    int front, rear;                                 // the remembered indices after the calls
};

class AttachmentSwitchTest : public AttachmentTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AttachmentSwitchTest, ShowsTheChosenToolAndItsControlSet) {
    const SwitchCase& c = GetParam();
    // The operations are run by name, in the way content calls them, and must be found. Later
    // calls build on the state left by earlier ones.
    for (auto& [op, arg] : c.calls)
        ASSERT_TRUE(eng().runOperation(mech(), op, op == std::string("RearControllers") ? bh::OpArg::none()
                                                                                        : bh::OpArg::integer(arg)));
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(mech().FrontPreviousID, c.front);
    EXPECT_EQ(mech().RearPreviousID, c.rear);
}

// Front tools 0, 1 and 2 bring up LiftSet, BucketSet and LifterSet. Choosing a rear tool swaps the
// front sets for RearSet but leaves the front tool shown. FrontControllers hides RearSet even for
// an unknown index, which is why 7 after a rear tool ends with no set at all, "0000".
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentSwitchTest,
    ::testing::Values(
        SwitchCase{"BucketReplacesLift", {{"FrontAttachme", 1}}, "010|10|0010", 1, 0},
        SwitchCase{"SameToolStaysAndReselectsItsSet", {{"FrontAttachme", 1}, {"FrontAttachme", 1}}, "010|10|0010", 1, 0},
        SwitchCase{"ShownToolChosenAgainAtStart", {{"RearAttachme", 0}, {"FrontAttachme", 0}}, "100|10|0100", 0, 0},
        SwitchCase{"RearToolHidesAllFrontSets", {{"FrontAttachme", 2}, {"RearAttachme", 1}}, "001|01|1000", 2, 1},
        SwitchCase{"FrontToolAfterRearHidesTheRearSet", {{"RearAttachme", 1}, {"FrontAttachme", 2}}, "001|01|0001", 2, 1},
        SwitchCase{"UnknownControlSetOnlyHidesTheRearSet", {{"RearAttachme", 1}, {"FrontControllers", 7}},
                   "100|01|0000", 0, 1},
        SwitchCase{"UnknownSetLeavesFrontSetsAsTheyAre", {{"FrontControllers", -1}}, "100|10|0100", 0, 0},
        SwitchCase{"RearControllersAlone", {{"RearControllers", 0}}, "100|10|1000", 0, 0},
        SwitchCase{"ToolIndexPastTheListChangesNothing", {{"FrontAttachme", 3}, {"RearAttachme", -1}},
                   "100|10|0100", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Index 5 lies past the three front tools. The check must come before the shown tool is hidden, or
// the vehicle would be left with none.
TEST_F(AttachmentTest, AMissingToolIsLoggedAndTheShownOneKept) {
    mech().FrontAttachme(5);
    EXPECT_NE(logLineWith("No front attachment 5"), "");
    EXPECT_EQ(shown(), "100|10|0100");
}

// ---- control panels ----

/// A panel with its switch below it, and the tractor that names that switch.
class PanelTest : public EngineTest {
protected:
    // The switch sits below the panel that it hides and shows, so the component acts on its
    // parent's scale and not on its own.
    void SetUp() override {
        EngineTest::SetUp();
        scene("Main", R"([{"name": "Panel", "scale": [1, 1, 1], "children": [{"name": "Switch",
                              "components": [{"type": "ControlsMechanism"}]}]},
                          {"name": "Tractor", "tag": "Tractor",
                           "components": [{"type": "TaskManager", "controlPanel": "/Panel/Switch"}]}])");
        boot();
        frames(1);
    }
    bh::ControlsMechanism& panelSwitch() { return comp<bh::ControlsMechanism>("/Panel/Switch"); }
    bh::Vec3 panelScale() { return object("/Panel").transform().localScale(); }
};

TEST_F(PanelTest, TheTractorNamesItsPanelSwitch) {
    EXPECT_EQ(comp<bh::TaskManager>("/Tractor").controlPanel.get(), &panelSwitch());
}

struct PanelCase {
    float startScale;
    int id;
    float endScale;
};

class PanelOpenCloseTest : public PanelTest, public ::testing::WithParamInterface<PanelCase> {};

// The operation only records the request, and the next frame applies it, so the scale is read once
// before and once after that frame. The switch's own local scale must stay 1, as only the panel
// above it is scaled.
TEST_P(PanelOpenCloseTest, ZeroHidesOneShowsOthersDoNothingAtTheNextUpdate) {
    const PanelCase c = GetParam();
    object("/Panel").transform().setLocalScale(Vec3(c.startScale));
    ASSERT_TRUE(eng().runOperation(panelSwitch(), "OpenClosePanel", bh::OpArg::integer(c.id)));
    EXPECT_EQ(panelScale(), Vec3(c.startScale));  // not before the frame's end
    frames(1);
    EXPECT_EQ(panelScale(), Vec3(c.endScale));
    EXPECT_EQ(object("/Panel/Switch").transform().localScale(), Vec3(1));
}

// Both starting scales are tried with 0, 1 and 2. Asking for the state already reached changes
// nothing, and neither do 2 and -1.
INSTANTIATE_TEST_SUITE_P(Cases, PanelOpenCloseTest,
                         ::testing::Values(PanelCase{1, 0, 0}, PanelCase{0, 1, 1}, PanelCase{1, 1, 1},
                                           PanelCase{0, 0, 0}, PanelCase{1, 2, 1}, PanelCase{0, 2, 0},
                                           PanelCase{1, -1, 1}));

// The request is applied by a frame and doesn't depend on elapsed time, so a panel can still be
// closed at time scale 0.
TEST_F(PanelTest, ItWorksWhileTheGameIsPaused) {
    eng().setTimeScale(0);
    panelSwitch().OpenClosePanel(0);
    frames(1);
    EXPECT_EQ(panelScale(), Vec3(0));
}

// ---- spinning parts ----

struct SpinCase {
    const char* name;
    // Spliced into the scene text right after the "type" entry, so a non-empty value must begin
    // with a comma.
    const char* fields;  // the WheelMover's fields as content sets them
    float timeScale;
    Quat perFrame;       // the turn of one frame
};

class WheelMoverTest : public EngineTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(WheelMoverTest, TurnsAFixedAmountEachFrame) {
    const SpinCase& c = GetParam();
    scene("Main", std::string(R"([{"name": "Wheel", "rotation": [0, 40, 0],
                                   "components": [{"type": "WheelMover")") + c.fields + "}]}]");
    boot();
    eng().setTimeScale(c.timeScale);
    frames(1);
    bh::Transform& tf = object("/Wheel").transform();
    // Read after the first frame, so only the three frames below count. The wheel starts with a
    // yaw of 40, which makes a turn about its own X or Z differ from one about the parent's axes;
    // the product on the right below expects the wheel's own.
    Quat expected = tf.localRotation();
    frames(3);
    for (int i = 0; i < 3; ++i) expected = expected * c.perFrame;
    EXPECT_LT(degreesBetween(tf.localRotation(), expected), 1e-3f);
}

const Vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// An axis without further fields turns by +10 degrees a frame, and direction -1 with turnSpeed 7
// gives -7. With all three axes on, the order matters, as rotations about different axes don't
// commute. The last case turns by the full 10 degrees at time scale 0, so the amount belongs to
// the frame and isn't scaled by time.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelMoverTest,
    ::testing::Values(
        SpinCase{"DefaultsToNoSpin", "", 1, Quat(1, 0, 0, 0)},
        SpinCase{"AboutLocalX", R"(, "X": true)", 1, bh::quatAngleAxis(10, kX)},
        SpinCase{"BackwardsAboutY", R"(, "Y": true, "direction": -1, "turnSpeed": 7)", 1, bh::quatAngleAxis(-7, kY)},
        SpinCase{"AllThreeXFirst", R"(, "X": true, "Y": true, "Z": true, "turnSpeed": 20)", 1,
                 bh::quatAngleAxis(20, kX) * bh::quatAngleAxis(20, kY) * bh::quatAngleAxis(20, kZ)},
        SpinCase{"GoesOnWhilePaused", R"(, "Z": true)", 0, bh::quatAngleAxis(10, kZ)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bhtest
