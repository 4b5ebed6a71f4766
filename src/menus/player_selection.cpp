/*
 * Runs the garage screen around one index, playerID: the step buttons change it and
 * CheckPlayerFunction then redraws everything from it. That same method writes the index to the
 * profile when the vehicle is playable, so looking at a vehicle is enough to choose it. A
 * vehicle's lock combines a flag from the scene with a purchase mark in the settings store. Buying
 * takes the coins, stores the mark and redraws, which turns the shown vehicle into the choice. The
 * highlight frame of a button group is also moved here.
 */
#include "menus/player_selection.h"

#include <algorithm>

#include "app/preferences.h"
#include "app/scene_fader.h"
#include "menus/rewarded_manager.h"
#include "platform/settings_store.h"

namespace bh {

Ref<PlayerSelection> PlayerSelection::Instance;

// Index 3 gives "PlayerLocked3". Despite the name, a stored 1 means bought, not locked.
std::string PlayerSelection::lockKey(int index) { return "PlayerLocked" + std::to_string(index); }

void PlayerSelection::onCreate() { Instance = this; }

void PlayerSelection::onStart() {
    // Vehicle 0 is the fallback choice: when playerID starts on a locked vehicle,
    // CheckPlayerFunction leaves this 0 in the profile; otherwise it replaces it.
    Preferences::Instance().setCurrentPlayer(0);
    SettingsStore& store = settings();
    store.setInt(lockKey(0), 0);
    store.flush();
    CheckPlayerFunction();
}

bool PlayerSelection::shownLocked() const {
    // An index outside the list counts as not locked, which also makes Buy return early when the
    // garage is empty.
    if (playerID < 0 || static_cast<size_t>(playerID) >= playersData.size()) return false;
    const PlayerProfile& p = playersData[static_cast<size_t>(playerID)];
    // Both conditions must hold. The stored mark overrides the scene's flag, so a purchase still
    // counts when the scene is loaded again with isLocked set.
    return p.isLocked && settings().getInt(lockKey(playerID)) != 1;
}

void PlayerSelection::CheckPlayerFunction() {
    Preferences& profile = Preferences::Instance();
    logLine("Player ID: " + std::to_string(profile.CurrentPlayer()));
    if (playersData.empty()) return;
    const int last = static_cast<int>(playersData.size()) - 1;
    // Needs the empty check above: with no vehicles, last would be -1 and the clamp's bounds would
    // be reversed.
    playerID = std::clamp(playerID, 0, last);

    for (size_t i = 0; i < playersData.size(); ++i)
        playersData[i].playerObject->setActive(static_cast<int>(i) == playerID);

    // At an end the step that way is closed. The other step opens whenever there is a vehicle that
    // way, so that with only two vehicles the player can still step back.
    if (playerID == last) {
        NextButton->interactable = false;
        if (playerID > 0) PreviousButton->interactable = true;
    } else if (playerID == 0) {
        PreviousButton->interactable = false;
        NextButton->interactable = true;
    } else {
        PreviousButton->interactable = true;
        NextButton->interactable = true;
    }

    const PlayerProfile& shown = playersData[static_cast<size_t>(playerID)];
    // The price text is required. Without it the method throws before the bars, the lock and the
    // buttons are updated or the choice is kept.
    SceneObject* priceHolder = BuyButton->child(0);
    Text* price = priceHolder ? priceHolder->getComponent<Text>() : nullptr;
    if (!price) throw MissingReference("the buy button's first child has no text for the price");
    price->text = std::to_string(shown.playerPrice);

    HandlingFill->fillAmount = shown.Handling;
    SpeedFill->fillAmount = shown.Speed;
    AccelerationFill->fillAmount = shown.Acceleration;

    // The buy and play buttons take turns: exactly one of them is active, depending on the lock.
    const bool locked = shownLocked();
    LockSprite->setActive(locked);
    BuyButton->setActive(locked);
    PlayButton->setActive(!locked);

    // Only a vehicle the player may drive becomes the choice: a locked one is only looked at, and
    // the levels keep the last playable vehicle shown.
    if (!locked) profile.setCurrentPlayer(playerID);
}

void PlayerSelection::Next() {
    // The cast to int matters: for an empty list the bound is -1, while an unsigned size minus one
    // would wrap to a huge number.
    if (playerID < static_cast<int>(playersData.size()) - 1) ++playerID;
    CheckPlayerFunction();
}

void PlayerSelection::Previous() {
    if (playerID > 0) --playerID;
    CheckPlayerFunction();
}

void PlayerSelection::Buy() {
    // Only a locked vehicle is for sale: a second purchase would take the coins for nothing.
    if (!shownLocked()) return;
    // The index is valid here, since shownLocked is true only for one inside the list. The
    // reference makes the later isLocked change reach the list itself.
    PlayerProfile& shown = playersData[static_cast<size_t>(playerID)];
    Preferences& profile = Preferences::Instance();
    RewardedManager* rewards = RewardedManager::Instance();
    // An exact match is enough: 500 coins buy a vehicle priced 500 and leave 0.
    if (profile.Cash() < shown.playerPrice) {
        // The game's own words, and how to earn what is missing.
        if (rewards)
            rewards->ShowAlert("SORRY.! YOU DON'T HAVE ENOUGH CASH. Earn coins by finishing levels, collecting them in the free mode or with FREE COINS.", 0);
        return;
    }
    profile.setCash(profile.Cash() - shown.playerPrice);
    SettingsStore& store = settings();
    store.setInt(lockKey(playerID), 1);
    store.flush();
    shown.isLocked = false;
    // Must follow the stored mark and the cleared flag: only then does the vehicle count as
    // unlocked, so that play replaces buy and the vehicle becomes the choice.
    CheckPlayerFunction();
    logLine("Unlock Success");
    if (rewards) {
        rewards->cashText->text = std::to_string(profile.Cash());
        rewards->ShowAlert("CONGRATULATIONS.! PLAYER UNLOCKED SUCCESSFULLY.", 0);
    }
}

// Passes no vehicle along, because CheckPlayerFunction has already put it in the profile.
void PlayerSelection::Play() { SimpleSceneFader::ChangeSceneWithFade("LoadingScene"); }

void PlayerSelection::Back() { SimpleSceneFader::ChangeSceneWithFade("ModeSelection"); }

void PlayerSelection::FreeCash() {
    if (RewardedManager* rewards = RewardedManager::Instance()) rewards->ShowRewarded(0);
}

void PlayerProfile::describe(TypeBuilder<PlayerProfile>& t) {
    t.field("playerObject", &PlayerProfile::playerObject);
    t.field("playerPrice", &PlayerProfile::playerPrice).range(0, 1e9);
    t.field("isLocked", &PlayerProfile::isLocked);
    t.field("Speed", &PlayerProfile::Speed).range(0, 1);
    t.field("Handling", &PlayerProfile::Handling).range(0, 1);
    t.field("Acceleration", &PlayerProfile::Acceleration).range(0, 1);
}

void PlayerSelection::describe(TypeBuilder<PlayerSelection>& t) {
    t.field("playerID", &PlayerSelection::playerID);
    t.field("PreviousButton", &PlayerSelection::PreviousButton);
    t.field("NextButton", &PlayerSelection::NextButton);
    t.field("PlayButton", &PlayerSelection::PlayButton);
    t.field("LockSprite", &PlayerSelection::LockSprite);
    t.field("BuyButton", &PlayerSelection::BuyButton);
    t.field("SpeedFill", &PlayerSelection::SpeedFill);
    t.field("HandlingFill", &PlayerSelection::HandlingFill);
    t.field("AccelerationFill", &PlayerSelection::AccelerationFill);
    t.field("playersData", &PlayerSelection::playersData);
    t.op("Next", &PlayerSelection::Next);
    t.op("Previous", &PlayerSelection::Previous);
    t.op("Buy", &PlayerSelection::Buy);
    t.op("Play", &PlayerSelection::Play);
    t.op("Back", &PlayerSelection::Back);
    t.op("FreeCash", &PlayerSelection::FreeCash);
    // A static outlives a single run, so it is cleared to keep a new run from starting with the
    // old screen.
    t.onNewRun([] { Instance.reset(); });
}

// The shared frame becomes a child of the clicked button. Its position and scale are reset after
// the move so that no offset or size from its former place remains; a frame without a UiRect only
// skips the position step.
void Selected::ButtonClicked() {
    SceneObject& frame = *highLight;
    frame.setParent(&object(), false);
    if (UiRect* rect = frame.getComponent<UiRect>()) rect->anchoredPosition = {0, 0};
    frame.setActive(true);
    frame.transform().setLocalScale({1, 1, 1});
}

void Selected::describe(TypeBuilder<Selected>& t) {
    t.field("highLight", &Selected::highLight);
    t.op("ButtonClicked", &Selected::ButtonClicked);
}

}  // namespace bh
