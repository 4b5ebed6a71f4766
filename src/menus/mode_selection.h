// The mode selection screen: records the play mode for the rest of the run and moves on.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

class ModeSelection : public Component {
public:
    /// The chosen play mode: 0 free mode, 1 and 2 level modes, 3 a level mode with the parking
    /// base. In memory only; 0 when the game starts.
    static int ModeSelect;
    /// The scene that the level modes go on to.
    std::string NextScene = "LevelSelection";

    /// Keeps the mode of the pressed mode button; the play button then moves on.
    void ModeSelectionFunction(int ModeNum);
    /// Level modes (1 to 3) go to NextScene, every other mode to the garage.
    void PlayToNext();
    /// Back to the main menu.
    void Back();
    /// Asks the reward manager for a rewarded video of reward kind `id`.
    void PlayRewardedVideo(int id);

    static void describe(TypeBuilder<ModeSelection>& t);
};

}  // namespace bh
