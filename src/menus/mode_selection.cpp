/*
 * Keeps the picked mode in a static, so it outlives the screen, and uses it to choose the next
 * scene.
 */
#include "menus/mode_selection.h"

#include "app/scene_fader.h"
#include "menus/rewarded_manager.h"

namespace bh {

int ModeSelection::ModeSelect = 0;

void ModeSelection::ModeSelectionFunction(int ModeNum) { ModeSelect = ModeNum; }

// Mode 2 leads to NextScene, while 0 or 4 falls outside 1 to 3 and leads to the garage.
void ModeSelection::PlayToNext() {
    const bool levelMode = ModeSelect >= 1 && ModeSelect <= 3;
    SimpleSceneFader::ChangeSceneWithFade(levelMode ? NextScene : "PlayerSelection");
}

void ModeSelection::Back() { SimpleSceneFader::ChangeSceneWithFade("MainMenu"); }

void ModeSelection::PlayRewardedVideo(int id) {
    if (RewardedManager* rewards = RewardedManager::Instance()) rewards->ShowRewarded(id);
}

void ModeSelection::describe(TypeBuilder<ModeSelection>& t) {
    t.staticField("ModeSelect", &ModeSelection::ModeSelect);
    t.field("NextScene", &ModeSelection::NextScene);
    t.op("ModeSelectionFunction", &ModeSelection::ModeSelectionFunction);
    t.op("PlayToNext", &ModeSelection::PlayToNext);
    t.op("Back", &ModeSelection::Back);
    t.op("PlayRewardedVideo", &ModeSelection::PlayRewardedVideo);
    // A static keeps its value between runs in one process, so each new run must put it back to
    // free mode.
    t.onNewRun([] { ModeSelect = 0; });
}

}  // namespace bh
