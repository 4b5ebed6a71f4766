// What the house network puts on the screen: a full-screen ad (rewarded video with its countdown,
// interstitial, app-open) with a close control, and the banner views at their positions. They are
// interface objects of their own, kept across scene loads above every canvas of the game, so the
// window draws them and the pointer (or a scenario's `pointer` and `click` lines) works them.
// While a full-screen ad is up the game waits: time scale 0 and audio paused, both given back
// when it closes.
#pragma once

#include <functional>
#include <string>

#include "platform/ads_sdk.h"

namespace bh {

class AdScreens {
public:
    /// Seconds a rewarded video plays before its reward is earned.
    static constexpr double kRewardedSeconds = 5;

    /// Puts a full-screen ad on screen. `close` is called by its close control with whether the
    /// video was watched to the end (always true for formats without a reward).
    void showFullScreen(const AdInfo& ad, std::function<void(bool watched)> close);
    /// Takes the full-screen ad off the screen and lets the game go on.
    void hideFullScreen();
    /// Whether the rewarded video on screen has played to its end.
    bool watched() const;
    /// Shows or hides the banner view of a format at its position.
    void setView(AdFormat format, int position, bool shown);
    /// Once per frame: the countdown.
    void update();

private:
    Ref<SceneObject> fullScreen_;
    Ref<Text> countdown_;
    Ref<Text> closeLabel_;
    AdFormat format_ = AdFormat::Interstitial;
    double shownAt_ = 0;
    bool waiting_ = false;  // this ad stopped the game
    float timeScale_ = 1;
    bool audioPaused_ = false;
    Ref<SceneObject> views_[2];  // banner, rectangle
};

}  // namespace bh
