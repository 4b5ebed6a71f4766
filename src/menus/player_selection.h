// The garage: shows one vehicle at a time with its price and stat bars, steps through them, buys a
// locked one with coins and starts the game with the shown vehicle.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// One vehicle of the garage, edited in the scene.
struct PlayerProfile {
    /// The vehicle's display object on the garage screen.
    Ref<SceneObject> playerObject;
    /// Price in coins.
    int playerPrice = 0;
    /// Must be bought before it can be played.
    bool isLocked = false;
    /// Fill amounts (0 to 1) of the three stat bars.
    float Speed = 0, Handling = 0, Acceleration = 0;

    static void describe(TypeBuilder<PlayerProfile>& t);
};

class PlayerSelection : public Component {
public:
    /// Index of the shown vehicle in playersData.
    int playerID = 0;
    Ref<Button> PreviousButton, NextButton;
    /// The live screen while it is loaded (empty otherwise).
    static Ref<PlayerSelection> Instance;
    /// The play button, the lock icon and the buy button (its first child shows the price).
    Ref<SceneObject> PlayButton, LockSprite, BuyButton;
    /// The stat bars, filled images.
    Ref<Image> SpeedFill, HandlingFill, AccelerationFill;
    /// The vehicles, in the order of the vehicle lists of the level scene.
    std::vector<PlayerProfile> playersData;

    /// The store key that records vehicle `index` as bought (value 1).
    static std::string lockKey(int index);

    void Next();
    void Previous();
    /// Buys the shown vehicle with coins, or says that there are not enough.
    void Buy();
    /// Starts the game with the chosen vehicle.
    void Play();
    /// Back to the mode selection screen.
    void Back();
    /// Asks for a rewarded video worth 1000 coins.
    void FreeCash();

    void onCreate() override;
    void onStart() override;

    static void describe(TypeBuilder<PlayerSelection>& t);

private:
    /// Brings the view in line with the shown vehicle and keeps the choice in the profile.
    void CheckPlayerFunction();
    bool shownLocked() const;
};

/// Placed on each button of a group: the group's one highlight frame moves to the last one clicked.
class Selected : public Component {
public:
    Ref<SceneObject> highLight;
    void ButtonClicked();
    static void describe(TypeBuilder<Selected>& t);
};

}  // namespace bh
