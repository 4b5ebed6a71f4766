/*
 * Shows the player's settings and changes them, with the settings store as the only place the
 * values live. Each button reads the stored value, writes the next one and calls refresh, which
 * rebuilds all labels and sliders from the store. The sliders work the other way round:
 * SaveVolumes copies their positions into the store. A flag keeps refresh, which moves the sliders
 * itself, from being taken for player input.
 */
#include "menus/settings_screen.h"

#include <algorithm>
#include <cmath>

#include "platform/settings_store.h"
#include "vehicle/camera_orbit.h"
#include "vehicle/touch_controls.h"

namespace bh {

namespace {

// The choices each button steps through, in order.
constexpr int kRecenterChoices[] = {3, 6, 0};  // seconds; 0 never
// Percent, where 0 stands for "Auto". The first entry is also where an unlisted stored value
// restarts.
constexpr int kScaleChoices[] = {0, 100, 75, 50};

// Returns the choice after `current`, wrapping at the end: for the recentre times 3 gives 6, 6
// gives 0 and 0 gives 3. A value not in the list, such as 10, gives the first choice.
template <size_t N>
int nextOf(const int (&choices)[N], int current) {
    for (size_t i = 0; i < N; ++i)
        if (choices[i] == current) return choices[(i + 1) % N];
    return choices[0];
}

std::string recenterText(int seconds) { return seconds > 0 ? "After " + std::to_string(seconds) + " s" : "Never"; }

std::string scaleText(int percent) { return percent == 0 ? "Auto" : std::to_string(percent) + " %"; }

// Any value other than the two named modes reads as "Auto", including one out of range.
std::string touchText(int mode) {
    if (mode == TouchControlsMode::Always) return "Always";
    if (mode == TouchControlsMode::Never) return "Never";
    return "Auto";
}

void setText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}

}  // namespace

void SettingsScreen::Open() {
    object().setActive(true);
    refresh();
}

void SettingsScreen::Close() { object().setActive(false); }

void SettingsScreen::store(const char* key, int value) {
    SettingsStore& s = engine().store();
    s.setInt(key, value);
    s.flush();
}

void SettingsScreen::refresh() {
    const SettingsStore& s = engine().store();
    // If moving the first slider led to SaveVolumes, the other two would still hold old positions,
    // and these would overwrite stored volumes not yet read.
    refreshing_ = true;  // setting the sliders stores nothing
    if (masterSlider) masterSlider->setValue(static_cast<float>(s.getInt(kMasterVolume, 100)));
    if (effectsSlider) effectsSlider->setValue(static_cast<float>(s.getInt(kEffectsVolume, 100)));
    if (engineSlider) engineSlider->setValue(static_cast<float>(s.getInt(kEngineVolume, 100)));
    refreshing_ = false;
    // The defaults used for these labels must match those in the button methods; otherwise the
    // first press on an empty store would seem to skip or repeat a choice.
    setText(invertLabel, s.getInt(CameraOrbitEx::kInvertYKey, 0) == 1 ? "On" : "Off");
    setText(recenterLabel, recenterText(s.getInt(CameraOrbitEx::kRecenterKey, kRecenterChoices[0])));
    setText(touchLabel, touchText(s.getInt(TouchControlsMode::kSettingKey, TouchControlsMode::Auto)));
    setText(scaleLabel, scaleText(s.getInt(kRenderScale, 0)));
    setText(shadowsLabel, s.getInt(kShadows, 1) == 0 ? "Off" : "On");
}

void SettingsScreen::SaveVolumes() {
    if (refreshing_) return;
    // Clamps, then rounds to a whole percent: 49.6 is stored as 50, and 120 as 100. A slider that
    // is not set leaves its stored volume untouched.
    auto percent = [](const Ref<Slider>& sl) { return static_cast<int>(std::lround(std::clamp(sl->value(), 0.0f, 100.0f))); };
    SettingsStore& s = engine().store();
    if (masterSlider) s.setInt(kMasterVolume, percent(masterSlider));
    if (effectsSlider) s.setInt(kEffectsVolume, percent(effectsSlider));
    if (engineSlider) s.setInt(kEngineVolume, percent(engineSlider));
    s.flush();
}

void SettingsScreen::ToggleInvertY() {
    // Only a stored 1 counts as on, so every other value turns to 1.
    store(CameraOrbitEx::kInvertYKey, engine().store().getInt(CameraOrbitEx::kInvertYKey, 0) == 1 ? 0 : 1);
    refresh();
}

void SettingsScreen::NextRecenter() {
    store(CameraOrbitEx::kRecenterKey,
          nextOf(kRecenterChoices, engine().store().getInt(CameraOrbitEx::kRecenterKey, kRecenterChoices[0])));
    refresh();
}

void SettingsScreen::NextTouchControls() {
    const int mode = engine().store().getInt(TouchControlsMode::kSettingKey, TouchControlsMode::Auto);
    // Steps by adding one, which relies on the modes being consecutive numbers with Never as the
    // highest. From Never, or from a value outside the range, it returns to Auto.
    store(TouchControlsMode::kSettingKey, mode >= TouchControlsMode::Never || mode < 0 ? TouchControlsMode::Auto : mode + 1);
    refresh();
}

void SettingsScreen::NextRenderScale() {
    // Runs from Auto through 100, 75 and 50 percent and back to Auto.
    store(kRenderScale, nextOf(kScaleChoices, engine().store().getInt(kRenderScale, 0)));
    refresh();
}

void SettingsScreen::ToggleShadows() {
    // Here only 0 counts as off, matching the label: any other stored value is on and turns to 0.
    store(kShadows, engine().store().getInt(kShadows, 1) == 0 ? 1 : 0);
    refresh();
}

void SettingsScreen::describe(TypeBuilder<SettingsScreen>& t) {
    t.field("masterSlider", &SettingsScreen::masterSlider);
    t.field("effectsSlider", &SettingsScreen::effectsSlider);
    t.field("engineSlider", &SettingsScreen::engineSlider);
    t.field("invertLabel", &SettingsScreen::invertLabel);
    t.field("recenterLabel", &SettingsScreen::recenterLabel);
    t.field("touchLabel", &SettingsScreen::touchLabel);
    t.field("scaleLabel", &SettingsScreen::scaleLabel);
    t.field("shadowsLabel", &SettingsScreen::shadowsLabel);
    t.op("Open", &SettingsScreen::Open);
    t.op("Close", &SettingsScreen::Close);
    t.op("SaveVolumes", &SettingsScreen::SaveVolumes);
    t.op("ToggleInvertY", &SettingsScreen::ToggleInvertY);
    t.op("NextRecenter", &SettingsScreen::NextRecenter);
    t.op("NextTouchControls", &SettingsScreen::NextTouchControls);
    t.op("NextRenderScale", &SettingsScreen::NextRenderScale);
    t.op("ToggleShadows", &SettingsScreen::ToggleShadows);
}

}  // namespace bh
