/*
 * Fills the loading screen's texts once at start, then moves the bar on each update from the start
 * time kept there. The play mode decides between a fixed free-mode text and the numbered level,
 * whose briefing is looked up in the level scene. One tip is picked at random and its braced
 * actions become control labels. Each text and the bar are optional: an unset one is skipped.
 */
#include "menus/loading_info.h"

#include <algorithm>

#include "app/preferences.h"
#include "menus/level_scene_facts.h"
#include "menus/mode_selection.h"
#include "platform/touch_input.h"

namespace bh {

namespace {

// The briefing of level `level` (1-based) from the level scene's set-up, or "" when there is none.
std::string briefingOf(const std::string& scene, int level) {
    const auto texts = readLevelScene(scene).briefings;
    // A level below 1 or past the list, or the empty list of a failed read, gives an empty task
    // text instead of an index out of bounds.
    return level >= 1 && level <= static_cast<int>(texts.size()) ? texts[static_cast<size_t>(level - 1)] : "";
}

}  // namespace

std::string LoadingInfo::fillTip(const std::string& tip, bool pad) {
    std::string out;
    size_t i = 0;
    while (i < tip.size()) {
        const size_t open = tip.find('{', i);
        const size_t close = open == std::string::npos ? open : tip.find('}', open);
        // With no brace left, or one that is never closed, the rest of the tip is copied as it
        // stands.
        if (close == std::string::npos) {
            out += tip.substr(i);
            break;
        }
        out += tip.substr(i, open - i);
        // In "Press {Fire} now" the braces sit at 6 and 11, so the four characters "Fire" are
        // looked up and the scan goes on at 12. An action without a label shows as "?".
        const std::string label = ControlBindings::get().label(tip.substr(open + 1, close - open - 1), pad);
        out += label.empty() ? "?" : label;
        i = close + 1;
    }
    return out;
}

void LoadingInfo::onStart() {
    startedAt_ = engine().time();
    const bool free = ModeSelection::ModeSelect == 0 || ModeSelection::ModeSelect > 3;
    const int level = Preferences::Instance().Level();
    if (Text* t = levelText.get()) t->text = free ? "FREE MODE" : "LEVEL " + std::to_string(level);
    if (Text* t = taskText.get())
        t->text = free ? "Drive around the map, collect coins and explore." : briefingOf(levelScene, level);
    if (Text* t = tipText.get(); t && !tips.empty()) {
        const std::string& tip = tips[static_cast<size_t>(engine().random().range(0, static_cast<int>(tips.size())))];
        t->text = "Tip: " + fillTip(tip, input().lastDevice() == InputDevice::Pad);
    }
    // Sets the bar at once; it needs startedAt_, which is why that is taken first.
    onUpdate();
}

void LoadingInfo::onUpdate() {
    // With a wait of 9.5 s, 4.75 s give a fill of 0.5. The clamp keeps the bar full afterwards,
    // and a wait of 0 shows it full without dividing.
    if (Image* bar = progress.get())
        bar->fillAmount = seconds > 0 ? std::clamp(static_cast<float>((engine().time() - startedAt_) / seconds), 0.0f, 1.0f) : 1.0f;
}

void LoadingInfo::describe(TypeBuilder<LoadingInfo>& t) {
    t.field("levelText", &LoadingInfo::levelText);
    t.field("taskText", &LoadingInfo::taskText);
    t.field("tipText", &LoadingInfo::tipText);
    t.field("progress", &LoadingInfo::progress);
    t.field("seconds", &LoadingInfo::seconds).range(0, 3600);
    t.field("levelScene", &LoadingInfo::levelScene);
    t.field("tips", &LoadingInfo::tips);
}

}  // namespace bh
