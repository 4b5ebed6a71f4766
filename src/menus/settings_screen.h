// The settings screen, opened from the main menu and the pause panel: sound volumes, camera
// (invert the vertical orbit, swing back behind the vehicle), the on-screen touch controls and the
// render quality. Every change is saved in the settings store at once; the game's parts read
// their keys from there (the sound output, the orbit camera, the touch controls, the renderer).
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

class SettingsScreen : public Component {
public:
    /// Store keys. Volumes are whole percent (absent: 100).
    static constexpr const char* kMasterVolume = "masterVolume";
    static constexpr const char* kEffectsVolume = "effectsVolume";
    static constexpr const char* kEngineVolume = "engineVolume";
    /// Percent of the window's resolution, 0 automatic (absent: 0), and shadows 1 on / 0 off
    /// (absent: on); read by the renderer.
    static constexpr const char* kRenderScale = "renderScale";
    static constexpr const char* kShadows = "shadows";

    Ref<Slider> masterSlider, effectsSlider, engineSlider;
    /// The value labels of the choice buttons.
    Ref<Text> invertLabel, recenterLabel, touchLabel, scaleLabel, shadowsLabel;

    /// Shows the screen with the stored values; Close hides it.
    void Open();
    void Close();
    /// Stores the three sliders' volumes.
    void SaveVolumes();
    /// Each steps its setting to the next choice and stores it.
    void ToggleInvertY();
    void NextRecenter();
    void NextTouchControls();
    void NextRenderScale();
    void ToggleShadows();

    static void describe(TypeBuilder<SettingsScreen>& t);

private:
    void refresh();
    void store(const char* key, int value);
    bool refreshing_ = false;
};

}  // namespace bh
