/*
 * Runs the level screen, from choosing the mode's panel to storing the picked level in the
 * profile. onCreate has to run before onStart, because it decides which buttons `levels` holds;
 * everything later works on that list, where index i stands for level i + 1. A rewarded level
 * takes two calls: ShowRewardedInterstitial notes the number, and RewardedInterstitial later opens
 * and picks it.
 */
#include "menus/level_selection.h"

#include "app/preferences.h"
#include "app/scene_fader.h"
#include "menus/mode_selection.h"
#include "menus/rewarded_manager.h"

namespace bh {

namespace {

// A button without a child of that name is passed over silently.
void setChildActive(const SceneObject& o, const char* name, bool active) {
    if (SceneObject* c = o.findChild(name)) c->setActive(active);
}

}  // namespace

Ref<LevelSelection> LevelSelection::Instance;

void LevelSelection::onCreate() {
    Instance = this;
    const int mode = ModeSelection::ModeSelect;
    // Without panels the scene's own `levels` list and the scroll area stay as they are.
    if (levelModes.empty()) return;
    size_t index = 0;
    if (mode >= 1 && static_cast<size_t>(mode) <= levelModes.size()) {
        index = static_cast<size_t>(mode) - 1;
    } else {
        // The mode screen sends only the level modes here; anything else gets the first panel
        // rather than no screen at all.
        logLine("No level panel for mode " + std::to_string(mode));
    }
    // A mode with no button list of its own keeps the list that the scene set in `levels`.
    if (index < modeLevels.size() && !modeLevels[index].empty()) levels = modeLevels[index];
    SceneObject& panel = *levelModes[index];
    scrollBaar->content = &panel;
    // The scroll position is reset along with the content, so the new panel does not start at an
    // old offset.
    scrollBaar->offset = {0, 0};
    panel.setActive(true);
}

void LevelSelection::onStart() {
    engine().setTimeScale(1);
    const int unlocked = Preferences::Instance().LevelUnlock();
    // With 3 levels unlocked, buttons 1 to 3 open and those from 4 on are disabled.
    for (size_t i = 0; i < levels.size(); ++i) {
        levelNum = static_cast<int>(i) + 1;
        Button& button = *levels[i];
        if (Text* label = button.object().findComponentBelow<Text>(true))
            label->text = " LEVEL-" + std::to_string(levelNum);
        if (levelNum <= unlocked) open(button);
        else button.setEnabled(false);  // its lock and video offer stay as the scene shows them
    }
}

void LevelSelection::open(Button& button) {
    button.setEnabled(true);
    setChildActive(button.object(), "lock", false);
    setChildActive(button.object(), "video", false);
}

// The parameter hides the member of the same name, which keeps its value. Every button is visited
// so that the previous pick loses its "High" mark: picking 3 marks index 2 and clears the rest.
void LevelSelection::btnSelectLevel(int levelNum) {
    for (size_t i = 0; i < levels.size(); ++i) {
        const bool picked = static_cast<int>(i) + 1 == levelNum;
        setChildActive(levels[i]->object(), "High", picked);
        if (picked) playButton->interactable = true;
    }
    Preferences::Instance().setLevel(levelNum);
}

void LevelSelection::PlayLevel() {
    logLine("Level No: " + std::to_string(Preferences::Instance().Level()));
    SimpleSceneFader::ChangeSceneWithFade("LoadingScene");
}

void LevelSelection::btn_back() { SimpleSceneFader::ChangeSceneWithFade("ModeSelection"); }

void LevelSelection::ShowRewardedInterstitial(int lvl) {
    // Noted before the video is asked for, because RewardedInterstitial takes the level from this
    // field.
    lvlNumVideo = lvl;
    if (RewardedManager* rewards = RewardedManager::Instance()) rewards->ShowRewarded(2);
}

bool LevelSelection::RewardedInterstitial() {
    // An offer for a number without a button opens nothing: no level is picked either.
    if (lvlNumVideo < 1 || static_cast<size_t>(lvlNumVideo) > levels.size()) {
        logLine("No level button for level " + std::to_string(lvlNumVideo));
        return false;
    }
    btnSelectLevel(lvlNumVideo);
    playButton->interactable = true;
    // Opens the button on this screen only. The unlocked level in the profile is not raised here,
    // and onStart goes by that value.
    open(*levels[static_cast<size_t>(lvlNumVideo - 1)]);
    return true;
}

void LevelSelection::describe(TypeBuilder<LevelSelection>& t) {
    t.field("levels", &LevelSelection::levels);
    t.field("playButton", &LevelSelection::playButton);
    t.field("lvlNumVideo", &LevelSelection::lvlNumVideo);
    t.field("levelModes", &LevelSelection::levelModes);
    t.field("scrollBaar", &LevelSelection::scrollBaar);
    t.field("levelNum", &LevelSelection::levelNum);
    t.field("modeLevels", &LevelSelection::modeLevels);
    t.op("btnSelectLevel", &LevelSelection::btnSelectLevel);
    t.op("PlayLevel", &LevelSelection::PlayLevel);
    t.op("btn_back", &LevelSelection::btn_back);
    t.op("ShowRewardedInterstitial", &LevelSelection::ShowRewardedInterstitial);
    t.op("RewardedInterstitial", &LevelSelection::RewardedInterstitial);
    // Clears the static reference for a new run, so it does not carry over the screen of the
    // previous one.
    t.onNewRun([] { Instance.reset(); });
}

}  // namespace bh
