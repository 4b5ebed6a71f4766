// The on-screen touch controls show for touch and hide after keyboard, mouse or controller use, as
// the "touchControls" setting asks; tool buttons and sliders stay.
#include "engine_test_support.h"
#include "platform/settings_store.h"
#include "platform/touch_input.h"
#include "vehicle/touch_controls.h"

namespace {

using bh::InputDevice;
using bh::TouchControlsMode;

TEST(TouchControls, VisibleForSettingAndLastDevice) {
    // The mode is a plain int so that the table can also hold a number that names no mode.
    struct Case {
        int mode;
        InputDevice last;
        bool shown;
    };
    // With Auto the last device decides, and None counts like touch. The Always and Never rows use
    // a device that would give the opposite result under Auto.
    const Case cases[] = {
        {TouchControlsMode::Auto, InputDevice::None, true},       {TouchControlsMode::Auto, InputDevice::Touch, true},
        {TouchControlsMode::Auto, InputDevice::KeyboardMouse, false}, {TouchControlsMode::Auto, InputDevice::Pad, false},
        {TouchControlsMode::Always, InputDevice::Pad, true},      {TouchControlsMode::Never, InputDevice::Touch, false},
        {7, InputDevice::KeyboardMouse, false},                   // unknown values count as automatic
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchControlsMode::visibleFor(c.mode, c.last), c.shown) << c.mode << " " << static_cast<int>(c.last);
}

// Lift and Slider share the parent Set. Hiding Set as a whole would take the slider away too, so
// the controls have to be hidden one by one.
class TouchControlsScene : public bhtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene("Hud", R"([{"name": "Controls", "components": [{"type": "Canvas"}, {"type": "TouchControlsMode"}],
          "children": [
            {"name": "Set", "children": [
              {"name": "Lift", "components": [{"type": "UiRect"}, {"type": "HoldButton", "key": "U"}]},
              {"name": "Slider", "components": [{"type": "UiRect"}, {"type": "Slider"}]}]},
            {"name": "Stick", "components": [{"type": "UiRect"}, {"type": "Joystick"}]},
            {"name": "Tool", "components": [{"type": "UiRect"}, {"type": "Button"}]}]}])");
        boot();
        // One frame runs so that the mode component can act before a test looks at the controls.
        frames(1);
    }
    // Looks at the whole tree, so a control under a switched-off parent counts as hidden.
    bool active(const char* path) { return object(path).activeInTree(); }
};

TEST_F(TouchControlsScene, HideAfterOtherDevicesAndComeBackOnTouch) {
    EXPECT_TRUE(active("/Controls/Set/Lift"));
    // The new device is only expected to show its effect after the next frame, so a frame follows
    // each change.
    eng().input().setLastDevice(InputDevice::KeyboardMouse);
    frames(1);
    EXPECT_FALSE(active("/Controls/Set/Lift"));
    EXPECT_FALSE(active("/Controls/Stick"));
    EXPECT_TRUE(active("/Controls/Set/Slider"));
    EXPECT_TRUE(active("/Controls/Tool"));
    eng().input().setLastDevice(InputDevice::Touch);
    frames(1);
    EXPECT_TRUE(active("/Controls/Set/Lift"));
    EXPECT_TRUE(active("/Controls/Stick"));
    // "Never" wins over touch; "always" over the keyboard.
    eng().store().setInt(TouchControlsMode::kSettingKey, TouchControlsMode::Never);
    // The changed setting applies within the running scene, with no reload. Touch is still the
    // last device, so only the setting can hide the stick.
    frames(1);
    EXPECT_FALSE(active("/Controls/Stick"));
    eng().store().setInt(TouchControlsMode::kSettingKey, TouchControlsMode::Always);
    // A pad would hide the stick under Auto, so its return can only come from the setting.
    eng().input().setLastDevice(InputDevice::Pad);
    frames(1);
    EXPECT_TRUE(active("/Controls/Stick"));
}

}  // namespace
