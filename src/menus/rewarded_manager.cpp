/*
 * Connects rewarded videos, the coin count and the alert panel through one manager that survives
 * scene loads. ShowRewarded keeps the reward kind and asks for a video; the completion event later
 * grants by that kept kind. Coins are added in ShowAlert, which updates the profile first and then
 * redraws the count from it. Kind 2 is handed to the level selection screen instead of paying
 * coins.
 */
#include "menus/rewarded_manager.h"

#include <algorithm>
#include <limits>

#include "ads/max_mediation.h"
#include "app/preferences.h"
#include "menus/level_selection.h"
#include "menus/toast.h"
#include "platform/tween.h"

namespace bh {

namespace {

constexpr const char* kHandlerName = "OnRewardedVideoCompleted";
constexpr const char* kNoVideo = "No video is ready yet. Please try again in a moment.";

// Coins never wrap around to a negative count: the sum stops at the largest 32-bit value.
int addCoins(int cash, int reward) {
    // Widened to 64 bits before adding, since an int sum could overflow: 2147483000 + 1000 is cut
    // to 2147483647.
    const int64_t sum = static_cast<int64_t>(cash) + reward;
    return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TweenAnimation& coinTween(const Ref<Text>& cashText) {
    SceneObject* holder = cashText->object().parent();
    TweenAnimation* anim = holder ? holder->getComponent<TweenAnimation>() : nullptr;
    if (!anim) throw MissingReference("the coin display's parent has no tween animation");
    return *anim;
}

}  // namespace

Ref<RewardedManager> RewardedManager::_instance;

RewardedManager* RewardedManager::Instance() {
    if (!_instance) {
        // Searches only while nothing is registered. A hit gets the same two steps as in onCreate,
        // so it does not matter which of the two runs first.
        if (RewardedManager* found = engine().findComponent<RewardedManager>()) {
            _instance = found;
            engine().keepAcrossLoads(found->object());
        }
    }
    return _instance.get();
}

void RewardedManager::onCreate() {
    if (!_instance) {
        _instance = this;
        engine().keepAcrossLoads(object());
    } else if (_instance.get() != this) {
        // A second manager, such as one in a scene loaded again, removes its own object; the
        // registered one stays.
        engine().destroy(object());
    }
    writeCash();
    logLine("Reward Manager Awake");
}

void RewardedManager::onEnable() {
    logLine("On Enable");
    // Owner and handler name together identify the entry, so unregister must pass the same pair.
    MaxMediation::OnRewardedVideoCompletedEvent.add(*this, kHandlerName, [this] { OnRewardedVideoCompleted(); });
}

void RewardedManager::onDisable() { unregister(); }
void RewardedManager::onDestroy() { unregister(); }

void RewardedManager::unregister() {
    logLine("On Disbale");
    MaxMediation::OnRewardedVideoCompletedEvent.remove(*this, kHandlerName);
}

void RewardedManager::writeCash() { cashText->text = std::to_string(Preferences::Instance().Cash()); }

void RewardedManager::ShowAlert(const std::string& msg, int reward) {
    alertMessage->setActive(true);
    SceneObject* frame = alertMessage->child(0);
    SceneObject* line = frame ? frame->child(0) : nullptr;
    Text* text = line ? line->getComponent<Text>() : nullptr;
    if (!text) throw MissingReference("the alert panel has no message text on its first child's first child");
    text->text = msg;
    Preferences& profile = Preferences::Instance();
    // The profile changes before writeCash reads it: 500 coins and a reward of 1000 show 1500. A
    // reward of 0 leaves the count alone and gives no toast, but the tween still plays.
    profile.setCash(addCoins(profile.Cash(), reward));
    writeCash();
    coinTween(cashText).play();
    if (reward > 0) Toast::Show("+" + std::to_string(reward) + " coins", true);
}

void RewardedManager::HideMessage() {
    alertMessage->setActive(false);
    coinTween(cashText).kill();
}

void RewardedManager::ShowRewarded(int id) {
    // Kept before the video is asked for, because the completion event carries no kind of its own.
    index = id;
    MaxMediation* ads = MaxMediation::Instance();
    if (ads && ads->isRewardedAvailable()) {
        ads->ShowRewarded();
        logLine("Show Rewarded");
        return;
    }
    // A button that did nothing would leave the player wondering; no coins change here.
    ShowAlert(kNoVideo, 0);
}

void RewardedManager::OnRewardedVideoCompleted() {
    logLine("Complete Rewarded");
    if (index == 2) {
        // The level selection screen opens the picked level; without that screen, or when it opened
        // nothing, nothing is granted and nothing is said.
        LevelSelection* screen = LevelSelection::Instance.get();
        if (!screen || !screen->RewardedInterstitial()) return;
        ShowAlert("Congratulations! Level Unlocked", 0);
        return;
    }
    // Kinds other than 0 and 2 grant nothing and show no alert.
    if (index == 0) ShowAlert("1000 Coins Added to Your Inventory", 1000);
}

void RewardedManager::describe(TypeBuilder<RewardedManager>& t) {
    t.field("cashText", &RewardedManager::cashText);
    t.field("alertMessage", &RewardedManager::alertMessage);
    t.field("index", &RewardedManager::index);
    // Content reaches the one-argument form under this name, so a binding can show a message but
    // cannot add coins.
    t.op("ShowAlert", &RewardedManager::ShowPlainAlert);
    t.op("HideMessage", &RewardedManager::HideMessage);
    t.op("ShowRewarded", &RewardedManager::ShowRewarded);
    t.onNewRun([] { _instance.reset(); });
}

}  // namespace bh
