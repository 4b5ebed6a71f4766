// On-screen controls driven by the pointer without a window: hold buttons hold their key or set
// their axis to exactly -1 or 1 while pressed, and the joystick's knob sets two axes and stays
// within its pad.
#include <cmath>

#include "engine_test_support.h"
#include "platform/display/ui_layout.h"
#include "platform/display/ui_renderer.h"
#include "platform/touch_input.h"

namespace {

using bh::KeyCode;
using bh::Vec2;

constexpr int W = 1280, H = 720;

class OnScreenControls : public bhtest::EngineTest {
protected:
    // At the 1280 x 720 reference: a key button centred at (340, 360), two arm-axis buttons at
    // (640, 160) and (640, 560), and a 200 x 200 joystick centred at (1000, 360).
    void SetUp() override {
        EngineTest::SetUp();
        scene("Hud", R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Brake", "components": [{"type": "UiRect", "anchoredPosition": [-300, 0], "size": [120, 120]},
                                             {"type": "Image"}, {"type": "HoldButton", "key": "LeftShift"}]},
            {"name": "ArmUp", "components": [{"type": "UiRect", "anchoredPosition": [0, 200], "size": [100, 100]},
                                             {"type": "Image"}, {"type": "HoldButton", "axis": "upperArm"}]},
            {"name": "ArmDown", "components": [{"type": "UiRect", "anchoredPosition": [0, -200], "size": [100, 100]},
                                               {"type": "Image"},
                                               {"type": "HoldButton", "axis": "upperArm", "direction": -1}]},
            {"name": "Stick", "components": [{"type": "UiRect", "anchoredPosition": [360, 0], "size": [200, 200]},
                                             {"type": "Joystick"}]}]}])");
        boot();
    }

    bh::Input& in() { return eng().input(); }

    bh::UiRenderer ui{"/nonexistent-font.ttf"};  // no drawing here: the font is never read
};

TEST_F(OnScreenControls, HoldButtonHoldsItsKeyUntilLetGo) {
    auto& brake = comp<bh::HoldButton>("/Canvas/Brake");
    EXPECT_TRUE(ui.pointerDown(eng(), {340, 360}, W, H));
    frames(1);
    EXPECT_TRUE(brake.pressed());
    EXPECT_TRUE(in().pressed(KeyCode::LeftShift));
    EXPECT_TRUE(in().held(KeyCode::LeftShift));
    // Sliding off the button keeps holding: only letting go releases.
    ui.pointerMove(eng(), {100, 100}, W, H);
    frames(1);
    EXPECT_TRUE(in().held(KeyCode::LeftShift));
    EXPECT_FALSE(in().pressed(KeyCode::LeftShift));
    ui.pointerUp(eng(), {100, 100}, W, H);
    frames(1);
    EXPECT_TRUE(in().released(KeyCode::LeftShift));
    EXPECT_FALSE(in().held(KeyCode::LeftShift));
    EXPECT_FALSE(brake.pressed());
}

TEST_F(OnScreenControls, HoldButtonAndAnotherFeederDoNotReleaseEachOther) {
    int keyboard = 0;  // stands in for the devices, which feed under their own identity
    in().setKey(KeyCode::LeftShift, true, &keyboard);
    ui.pointerDown(eng(), {340, 360}, W, H);
    ui.pointerUp(eng(), {340, 360}, W, H);
    frames(1);
    EXPECT_TRUE(in().held(KeyCode::LeftShift));
    EXPECT_FALSE(in().released(KeyCode::LeftShift));
    in().setKey(KeyCode::LeftShift, false, &keyboard);
    frames(1);
    EXPECT_TRUE(in().released(KeyCode::LeftShift));
}

TEST_F(OnScreenControls, AxisButtonsSetExactlyOneOrMinusOneThenZero) {
    const struct {
        const char* name;
        Vec2 at;
        float held;
    } cases[] = {{"up", {640, 160}, 1.0f}, {"down", {640, 560}, -1.0f}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.pointerDown(eng(), c.at, W, H);
        frames(1);
        EXPECT_EQ(in().axis("upperArm"), c.held);  // exact: the arm joints react to nothing else
        ui.pointerUp(eng(), c.at, W, H);
        frames(1);
        EXPECT_EQ(in().axis("upperArm"), 0.0f);
    }
}

TEST_F(OnScreenControls, HeldButtonThatGoesAwayLetsGo) {
    ui.pointerDown(eng(), {640, 160}, W, H);
    ui.pointerDown(eng(), {340, 360}, W, H);  // a new press lets the first go
    EXPECT_EQ(in().axis("upperArm"), 0.0f);
    object("/Canvas/Brake").setActive(false);
    frames(1);
    EXPECT_FALSE(in().held(KeyCode::LeftShift));
    EXPECT_FALSE(comp<bh::HoldButton>("/Canvas/Brake").pressed());
    // A button that is not interactable takes no press.
    comp<bh::HoldButton>("/Canvas/ArmUp").interactable = false;
    ui.pointerDown(eng(), {640, 160}, W, H);
    EXPECT_EQ(in().axis("upperArm"), 0.0f);
}

TEST_F(OnScreenControls, JoystickSetsItsAxesFromTheKnobAndClampsToItsRadius) {
    auto& stick = comp<bh::Joystick>("/Canvas/Stick");
    // 50 px right of and 30 px above the centre of a pad of radius 100.
    EXPECT_TRUE(ui.pointerDown(eng(), {1050, 330}, W, H));
    EXPECT_NEAR(in().axis("Horizontal"), 0.5f, 1e-5);
    EXPECT_NEAR(in().axis("Vertical"), 0.3f, 1e-5);
    // Far outside the pad: the knob stops on its rim in the pointer's direction.
    ui.pointerMove(eng(), {1000 - 300, 360 + 400}, W, H);
    EXPECT_NEAR(stick.knob().x, -0.6f, 1e-5);
    EXPECT_NEAR(stick.knob().y, -0.8f, 1e-5);
    EXPECT_NEAR(in().axis("Horizontal"), -0.6f, 1e-5);
    EXPECT_NEAR(in().axis("Vertical"), -0.8f, 1e-5);
    ui.pointerUp(eng(), {700, 760}, W, H);
    EXPECT_EQ(in().axis("Horizontal"), 0.0f);
    EXPECT_EQ(in().axis("Vertical"), 0.0f);
    EXPECT_EQ(stick.knob().x, 0.0f);
    EXPECT_FALSE(stick.dragging());
}

TEST_F(OnScreenControls, JoystickFollowsTheWindowScale) {
    // At 1920 x 1080 everything is 1.5 times larger: the pad's radius is 150 px.
    ui.pointerDown(eng(), {1500 + 75, 540}, 1920, 1080);
    EXPECT_NEAR(in().axis("Horizontal"), 0.5f, 1e-5);
    EXPECT_NEAR(in().axis("Vertical"), 0.0f, 1e-5);
    ui.pointerUp(eng(), {1575, 540}, 1920, 1080);
}

}  // namespace
