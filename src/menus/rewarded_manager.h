// The reward manager: grants what a watched rewarded video stands for and shows the alert panel
// and the coin display, both kept across scene loads.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

class RewardedManager : public Component {
public:
    /// The coin count on screen; its parent carries the coin display's tween animation.
    Ref<Text> cashText;
    /// The alert panel; its message text sits on the first child's first child.
    Ref<SceneObject> alertMessage;
    /// The reward kind of the video last asked for (0: 1000 coins, 2: the picked level).
    int index = 0;

    /// The single instance: the registered one, or else the first active one in the loaded scenes,
    /// which is then registered and kept across scene loads. May be null.
    static RewardedManager* Instance();

    /// Opens the alert panel with `msg` and adds `reward` coins (0 for a plain message).
    void ShowAlert(const std::string& msg, int reward);
    /// Closes the alert panel and stops the coin display's tween.
    void HideMessage();
    /// Asks for a rewarded video of reward kind `id`; does nothing more when none is ready.
    void ShowRewarded(int id);
    /// Handler of the ad service's reward-completed event: grants by the kept kind.
    void OnRewardedVideoCompleted();

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void describe(TypeBuilder<RewardedManager>& t);

private:
    /// ShowAlert with no reward, for content bindings and scenario lines (one argument).
    void ShowPlainAlert(const std::string& msg) { ShowAlert(msg, 0); }
    void writeCash();
    void unregister();
    static Ref<RewardedManager> _instance;
};

}  // namespace bh
