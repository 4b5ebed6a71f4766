// The level controller: announces the level start, ends the level once as completed or failed,
// shows the matching panel, raises the player's progress after a completion, pauses and resumes,
// and leaves the level scene for the next level, a replay or the main menu.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace bh {

class LevelManager;

class GameManager : public Component {
public:
    Ref<SceneObject> pnLevelComplete;
    /// The in-level controls, hidden while the pause panel is up.
    Ref<SceneObject> pnGamePlay;
    Ref<SceneObject> pnGameOver;
    Ref<SceneObject> pnPause;
    /// The level set-up; found at start when the scene leaves it unset.
    Ref<LevelManager> levelManager;
    bool isCompleted = false;
    bool isOver = false;
    /// The controller of the current level scene, set at creation (empty once that scene is gone).
    static Ref<GameManager> Instance;
    /// The vehicle's paint, whose main texture the paint button replaces.
    std::shared_ptr<Material> finalMaterial;
    std::vector<std::shared_ptr<Texture>> playerTexture;
    /// Animated cameras switched on when the level is completed.
    Ref<SceneObject> animCameraTruck;
    Ref<SceneObject> animCameraTractor;
    /// Shown only in play mode 3.
    Ref<SceneObject> parkingBase;

    /// The level's task is done. Only the first outcome of a level counts.
    void LevelComplete();
    /// The level is lost. Only the first outcome of a level counts.
    void GameOver();

    void btn_Next();
    void btn_Replay();
    void btn_MainMenu();
    void btn_pause();
    void btn_resume();
    void btn_moreFun();
    /// Gives the vehicle's paint a random texture of `playerTexture`.
    void ButtonForTexrures();
    /// Asks the reward manager for a rewarded video of reward kind `id`.
    void PlayRewardedVideo(int id);
    /// Handler of the reward-completed event while the level scene is loaded: 100 coins.
    void RewardedInterstitial();

    /// The number of levels: the length of the set-up's first level list (0 without a set-up).
    int numberOfLevels() const;
    /// Whether a completion's unlock is still to be applied.
    bool unlockPending() const { return unlockPending_; }

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onDisable() override;
    void onDestroy() override;

    static void describe(TypeBuilder<GameManager>& t);

private:
    Routine completionRoutine();
    Routine failureRoutine();
    Routine mainMenuRoutine();
    void TimeScaleZero();
    void applyUnlock();
    /// Common first steps of the three buttons that leave the level; false when already leaving.
    bool beginLeaving();

    bool unlockPending_ = false;
    bool leaving_ = false;
    uint64_t pauseRequest_ = 0;  // raised by every pause, resume and leave; a stale drop is skipped
};

/// The level controller of the loaded scenes: `GameManager::Instance`, or else the first one found.
/// Logs and returns nullptr when there is none.
GameManager* levelController();

}  // namespace bh
