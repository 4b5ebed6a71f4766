// The level selection screen: labels the level buttons, locks those beyond the player's progress,
// keeps the picked level in the profile and opens one locked level after a watched video.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class LevelSelection : public Component {
public:
    /// The level buttons; the one at index i stands for level i + 1. Each has the children "lock",
    /// "video" and "High" and a text element below it for its label.
    std::vector<Ref<Button>> levels;
    /// The play button; interactable once a level is picked.
    Ref<Button> playButton;
    /// The level (1-based) whose video offer was pressed last.
    int lvlNumVideo = 1;
    /// One panel per level mode: element m - 1 is the panel of mode m.
    std::vector<Ref<SceneObject>> levelModes;
    /// The scroll view that shows the chosen panel.
    Ref<ScrollView> scrollBaar;
    /// The level being labelled during start-up.
    int levelNum = 0;
    /// Per level mode, the level buttons of that mode's own panel (element m - 1 for mode m). When
    /// the chosen mode has buttons here, they take the place of `levels` at creation.
    std::vector<std::vector<Ref<Button>>> modeLevels;

    /// The live screen while it is loaded (empty otherwise).
    static Ref<LevelSelection> Instance;

    /// Marks level `levelNum`, makes the play button usable and keeps the level in the profile.
    void btnSelectLevel(int levelNum);
    /// Goes to the loading screen, which starts the level kept in the profile.
    void PlayLevel();
    /// Back to the mode selection screen.
    void btn_back();
    /// The video offer of locked level `lvl`: asks for a rewarded video of reward kind 2.
    void ShowRewardedInterstitial(int lvl);
    /// After a watched video of kind 2: opens and picks the level of the last offer, for this visit.
    /// Returns false (and opens nothing) when no level button has that number.
    bool RewardedInterstitial();

    void onCreate() override;
    void onStart() override;

    static void describe(TypeBuilder<LevelSelection>& t);

private:
    /// Shows the button as open: it reacts, its lock and video offer are hidden.
    static void open(Button& button);
};

}  // namespace bh
