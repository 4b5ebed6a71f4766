// The ad service: the game's one wrapper around the ad SDK and the analytics SDK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ads_sdk.h"
#include "platform/engine.h"

namespace bh {

/// A parameterless handler of the reward-completed event, bound to the component that added it.
struct CompleteRewarded {
    const Component* target = nullptr;  // who added it; with `name`, what removal matches
    std::string name;
    std::function<void()> call;
};

/// The reward-completed event: handlers run in the order added; each runs guarded, and handlers of
/// components that are gone are dropped instead of called.
class RewardedVideoEvent {
public:
    /// Appends a handler.
    void add(const Component& target, std::string name, std::function<void()> call);
    /// Takes out the most recently added handler `name` of `target`, if there is one.
    void remove(const Component& target, const std::string& name);
    /// Calls every live handler in order.
    void raise();
    /// Live handlers of `target` named `name`.
    int count(const Component& target, const std::string& name) const;
    size_t size() const { return handlers_.size(); }
    void clear() { handlers_.clear(); }

private:
    struct Entry {
        CompleteRewarded handler;
        Ref<const Component> alive;
    };
    std::vector<Entry> handlers_;
};

/// Starts both SDKs, keeps an interstitial and a rewarded video loaded, creates the banners, shows
/// an app-open ad when the game comes back to the foreground, reports paid impressions and relays
/// the reward of a watched video as OnRewardedVideoCompletedEvent. Kept across scene loads.
class MaxMediation : public Component {
public:
    std::string moreFunURL;
    std::string maxSdkKey;
    BannerPosition bannerPosition = BannerPosition::BottomCenter;
    AdViewPosition rectanglePosition = AdViewPosition::Centered;
    std::string BannerID, InterstitialID, RewardedID, RectangleID, AppOpenID;
    /// Scheme and host of the store whose product page RateUs opens ("https://store.example").
    std::string storeURL;

    static RewardedVideoEvent OnRewardedVideoCompletedEvent;
    /// The text sent as "ad_platform" with every impression.
    static constexpr const char* kAdPlatform = AdsSdk::kMediationName;

    /// The single instance: the registered one, or else the first active one in the loaded scenes,
    /// which is then registered and kept across scene loads. May be null.
    static MaxMediation* Instance();

    void RequestInterstitial();
    void RequestRewarded();
    void ShowInterstitial();
    bool isRewardedAvailable();
    void ShowRewarded();
    void ShowBanner();
    void HideBanner();
    void ShowRectangleBanner();
    void HideRectBanner();
    /// The app-open ad when one is loaded (the banner hides meanwhile), else the banner and a load.
    void ShowAdIfReady();
    /// Opens the game's product page in the store.
    void RateUs();
    /// Opens moreFunURL in the system browser.
    void MoreFun();
    /// Sends an analytics event without parameters.
    void EventLog(const std::string& str);
    /// The device's memory in whole gigabytes (megabytes / 1024, rounded down).
    int RamSize();

    void onCreate() override;
    void onStart() override;
    void onApplicationPause(bool paused) override;

    static void describe(TypeBuilder<MaxMediation>& t);

private:
    void InitializeRequests();
    void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const AdError& error);
    void OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId, const AdError& error, const AdInfo& info);
    void OnInterstitialHiddenEvent(const std::string& adUnitId, const AdInfo& info);
    void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const AdError& error);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const AdError& error, const AdInfo& info);
    void OnRewardedAdHiddenEvent(const std::string& adUnitId, const AdInfo& info);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const AdReward& reward, const AdInfo& info);
    void OnAppOpenDismissedEvent(const std::string& adUnitId, const AdInfo& info);
    void OnAdRevenuePaidEvent(const std::string& adUnitId, const AdInfo& info);

    static Ref<MaxMediation> _instance;
};

}  // namespace bh
