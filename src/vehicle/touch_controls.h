// Shows the on-screen touch controls (hold buttons and the joystick below its object) when the
// player plays by touch and hides them after keyboard, mouse or controller use, as the setting
// "touchControls" asks: 0 automatic (shown until another device is used), 1 always, 2 never.
// Tool choice buttons and sliders, which have no keys, always stay.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class TouchControlsMode : public Component {
public:
    /// The store key of the setting and its values.
    static constexpr const char* kSettingKey = "touchControls";
    enum Mode { Auto = 0, Always = 1, Never = 2 };

    /// Whether the controls show for a setting and the device used last.
    static bool visibleFor(int mode, InputDevice last);
    /// Whether they show now.
    bool shown() const { return shown_; }

    void onStart() override;
    void onUpdate() override;
    static void describe(TypeBuilder<TouchControlsMode>& t);

private:
    void apply(bool shown);
    std::vector<Ref<SceneObject>> controls_;
    bool shown_ = true;
};

}  // namespace bh
