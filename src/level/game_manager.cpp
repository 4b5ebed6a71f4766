#include "level/game_manager.h"

#include <limits>

#include "ads/max_mediation.h"
#include "app/analytics_events.h"
#include "app/preferences.h"
#include "app/scene_fader.h"
#include "level/level_setup.h"
#include "level/list_entry.h"
#include "menus/mode_selection.h"
#include "menus/rewarded_manager.h"

namespace bh {

namespace {
constexpr const char* kHandlerName = "RewardedInterstitial";
}  // namespace

Ref<GameManager> GameManager::Instance;

GameManager* levelController() {
    if (GameManager* gm = GameManager::Instance.get()) return gm;
    if (GameManager* gm = engine().findComponent<GameManager>()) return gm;
    logLine("No level controller in the loaded scenes");
    return nullptr;
}

void GameManager::onCreate() { Instance = this; }

// While the level scene is loaded every watched video also earns the level's own reward; the reward
// manager registered its handler earlier, so its grant comes first.
void GameManager::onEnable() {
    MaxMediation::OnRewardedVideoCompletedEvent.add(*this, kHandlerName, [this] { RewardedInterstitial(); });
}

void GameManager::onDisable() { MaxMediation::OnRewardedVideoCompletedEvent.remove(*this, kHandlerName); }
void GameManager::onDestroy() { MaxMediation::OnRewardedVideoCompletedEvent.remove(*this, kHandlerName); }

void GameManager::RewardedInterstitial() {
    RewardedManager* rewards = RewardedManager::Instance();
    if (!rewards) {
        logLine("No reward manager: the level's video reward is not granted");
        return;
    }
    rewards->ShowAlert(" Thanks For Watching 100 Coins Added to Your Inventory As Video Reward", 100);
}

void GameManager::onStart() {
    engine().setAudioPaused(false);
    if (!levelManager) levelManager = engine().findComponent<LevelManager>();
    // Sent in every play mode, the free mode too, with the level stored in the profile.
    sendEvent(levelStartEvent(Preferences::Instance().Level()));
    setShown(parkingBase, ModeSelection::ModeSelect == 3, "GameManager.parkingBase");
}

int GameManager::numberOfLevels() const {
    const LevelManager* setup = levelManager.get();
    if (!setup || setup->levelsClass.empty()) return 0;
    return static_cast<int>(setup->levelsClass[0].Levels.size());
}

void GameManager::LevelComplete() {
    if (isCompleted) return;
    isCompleted = true;
    logLine("Level Complete Fun");
    if (isOver) return;  // failed before: the failure stands
    setShown(animCameraTractor, true, "GameManager.animCameraTractor");
    setShown(animCameraTruck, true, "GameManager.animCameraTruck");
    unlockPending_ = true;
    startRoutine(completionRoutine());
    sendEvent(levelCompleteEvent(Preferences::Instance().Level()));
}

Routine GameManager::completionRoutine() {
    co_await wait(5);
    setShown(pnLevelComplete, true, "GameManager.pnLevelComplete");
    co_await wait(1);
    applyUnlock();
}

// Every completion below the last level opens one more level, whichever level it was.
void GameManager::applyUnlock() {
    if (!unlockPending_) return;
    unlockPending_ = false;
    Preferences& profile = Preferences::Instance();
    if (profile.Level() >= numberOfLevels()) return;
    if (profile.LevelUnlock() < std::numeric_limits<int>::max()) profile.setLevelUnlock(profile.LevelUnlock() + 1);
    logLine("LevelUnlock::" + std::to_string(profile.LevelUnlock()));
}

void GameManager::GameOver() {
    if (isOver) return;
    isOver = true;
    logLine("Game Over Fun");
    if (isCompleted) return;  // completed before: the completion stands
    startRoutine(failureRoutine());
    sendEvent(levelFailedEvent(Preferences::Instance().Level()));
}

Routine GameManager::failureRoutine() {
    co_await wait(0.5);
    setShown(pnGameOver, true, "GameManager.pnGameOver");
}

// Leaving the level: the first leave press counts (a double tap on "next" must not skip a level),
// a pending pause is called off and the time scale is back at 1, so the fade and the next scene
// run, and a completion's unlock that has not come yet is applied now instead of being lost.
bool GameManager::beginLeaving() {
    if (leaving_) return false;
    leaving_ = true;
    ++pauseRequest_;
    engine().setTimeScale(1);
    applyUnlock();
    return true;
}

void GameManager::btn_Next() {
    if (!beginLeaving()) return;
    Preferences& profile = Preferences::Instance();
    // After the last level the same level loads again.
    if (profile.Level() < numberOfLevels()) profile.setLevel(profile.Level() + 1);
    SimpleSceneFader::ChangeSceneWithFade("LoadingScene");
}

void GameManager::btn_Replay() {
    if (!beginLeaving()) return;
    SimpleSceneFader::ChangeSceneWithFade("LoadingScene");
}

void GameManager::btn_MainMenu() {
    if (!beginLeaving()) return;
    startRoutine(mainMenuRoutine());
}

Routine GameManager::mainMenuRoutine() {
    co_await wait(0.1);
    if (MaxMediation* ads = MaxMediation::Instance()) ads->HideRectBanner();
    SimpleSceneFader::ChangeSceneWithFade("MainMenu");
}

// The game runs on for one second behind the pause panel, then stops.
void GameManager::btn_pause() {
    if (leaving_) return;  // a stop now could freeze the fade that is under way
    setShown(pnGamePlay, false, "GameManager.pnGamePlay");
    setShown(pnPause, true, "GameManager.pnPause");
    const uint64_t request = ++pauseRequest_;
    callAfter(1, [this, request] {
        if (request == pauseRequest_) TimeScaleZero();
    });
}

void GameManager::TimeScaleZero() { engine().setTimeScale(0); }

// A resume also calls off a stop still pending from a pause less than a second ago.
void GameManager::btn_resume() {
    ++pauseRequest_;
    engine().setTimeScale(1);
    setShown(pnGamePlay, true, "GameManager.pnGamePlay");
    setShown(pnPause, false, "GameManager.pnPause");
    if (MaxMediation* ads = MaxMediation::Instance()) ads->HideRectBanner();
}

void GameManager::btn_moreFun() {
    if (MaxMediation* ads = MaxMediation::Instance()) ads->MoreFun();
    else logLine("No ad service: no page for more games");
}

void GameManager::ButtonForTexrures() {
    if (playerTexture.empty()) {
        logLine("GameManager.playerTexture is empty; the paint stays");
        return;
    }
    if (!finalMaterial) throw MissingReference("GameManager.finalMaterial is not set");
    const int pick = engine().random().range(0, static_cast<int>(playerTexture.size()));
    finalMaterial->mainTexture = playerTexture[static_cast<size_t>(pick)];
}

void GameManager::PlayRewardedVideo(int id) {
    if (RewardedManager* rewards = RewardedManager::Instance()) rewards->ShowRewarded(id);
    else logLine("No reward manager: no rewarded video");
}

void GameManager::describe(TypeBuilder<GameManager>& t) {
    t.field("pnLevelComplete", &GameManager::pnLevelComplete);
    t.field("pnGamePlay", &GameManager::pnGamePlay);
    t.field("pnGameOver", &GameManager::pnGameOver);
    t.field("pnPause", &GameManager::pnPause);
    t.field("levelManager", &GameManager::levelManager);
    t.field("isCompleted", &GameManager::isCompleted);
    t.field("isOver", &GameManager::isOver);
    t.staticField("Instance", &GameManager::Instance);
    t.field("finalMaterial", &GameManager::finalMaterial);
    t.field("playerTexture", &GameManager::playerTexture);
    t.field("animCameraTruck", &GameManager::animCameraTruck);
    t.field("animCameraTractor", &GameManager::animCameraTractor);
    t.field("parkingBase", &GameManager::parkingBase);
    t.op("LevelComplete", &GameManager::LevelComplete);
    t.op("GameOver", &GameManager::GameOver);
    t.op("btn_Next", &GameManager::btn_Next);
    t.op("btn_Replay", &GameManager::btn_Replay);
    t.op("btn_MainMenu", &GameManager::btn_MainMenu);
    t.op("btn_pause", &GameManager::btn_pause);
    t.op("btn_resume", &GameManager::btn_resume);
    t.op("btn_moreFun", &GameManager::btn_moreFun);
    t.op("ButtonForTexrures", &GameManager::ButtonForTexrures);
    t.op("PlayRewardedVideo", &GameManager::PlayRewardedVideo);
    t.onNewRun([] { Instance.reset(); });
}

}  // namespace bh
