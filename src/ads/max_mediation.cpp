/*
 * Connects the ad SDK to the game: it keeps interstitial and rewarded ads loaded, shows ads on
 * request, passes earned rewards to the game's handlers and reports ad revenue to analytics.
 * onCreate settles which copy is the service and starts the SDK, whose initialized event leads to
 * InitializeRequests; that adds the callbacks and makes the first requests. From then on the
 * callbacks keep the cycle going, as a closed or failed ad asks for the next one. The instance and
 * the reward event are static and are reset for each new run.
 */
#include "ads/max_mediation.h"

#include "platform/analytics_sdk.h"

namespace bh {

namespace {

// A failed load is asked for again after this many seconds of game time, without limit.
constexpr double kRetrySeconds = 3;

}  // namespace

// ---- the reward-completed event ----

void RewardedVideoEvent::add(const Component& target, std::string name, std::function<void()> call) {
    // The plain pointer serves to compare identity, the Ref to tell whether the component still
    // exists. Duplicates are kept: a handler added twice is called twice and needs two removals.
    handlers_.push_back({CompleteRewarded{&target, std::move(name), std::move(call)}, Ref<const Component>(target)});
}

void RewardedVideoEvent::remove(const Component& target, const std::string& name) {
    // Walks from the back so that the newest of several equal entries goes first; no match changes
    // nothing.
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
        if (it->handler.target == &target && it->handler.name == name) {
            // The base of a reverse iterator lies one past its element, so the step forward is
            // needed to erase the match itself.
            handlers_.erase(std::next(it).base());
            return;
        }
}

void RewardedVideoEvent::raise() {
    // A handler of a component that is gone would point at freed memory: drop it instead.
    std::erase_if(handlers_, [](const Entry& e) { return !e.alive; });
    // Handlers may add or remove entries while they run, which would invalidate a loop over
    // handlers_. The copy means such changes count from the next raise on.
    const auto now = handlers_;
    // Each component is checked again just before its call, because an earlier handler in this
    // loop may have destroyed it.
    for (const Entry& e : now)
        if (const Component* c = e.alive.get()) engine().guarded(e.handler.name.c_str(), c, e.handler.call);
}

// Entries whose component is gone are left out, so a new component at a reused address does not
// inherit their count.
int RewardedVideoEvent::count(const Component& target, const std::string& name) const {
    int n = 0;
    for (const Entry& e : handlers_)
        if (e.alive && e.handler.target == &target && e.handler.name == name) ++n;
    return n;
}

// ---- the ad service ----

RewardedVideoEvent MaxMediation::OnRewardedVideoCompletedEvent;
Ref<MaxMediation> MaxMediation::_instance;

// Finds the service even when it is asked for before onCreate has claimed the place; gives null
// when the search finds none.
MaxMediation* MaxMediation::Instance() {
    if (!_instance) {
        if (MaxMediation* found = engine().findComponent<MaxMediation>()) {
            _instance = found;
            engine().keepAcrossLoads(found->object());
        }
    }
    return _instance.get();
}

void MaxMediation::onCreate() {
    // If Instance() has already claimed this very component, neither branch applies and the SDK
    // setup below still runs.
    if (!_instance) {
        _instance = this;
        engine().keepAcrossLoads(object());
    } else if (_instance.get() != this) {
        // A later copy of the service removes itself and starts nothing.
        engine().destroy(object());
        return;
    }
    AdsSdk& sdk = AdsSdk::get();
    // Added before initialize(), so the event cannot be missed however soon it comes.
    sdk.initialized.add(*this, [this] { InitializeRequests(); });
    sdk.setSdkKey(maxSdkKey);
    sdk.initialize();
}

void MaxMediation::onStart() {
    // One stateless continuation for every check of the run.
    static const std::function<void(int)> onDependencies = [](int status) {
        // Only status 0 switches collection on; any other status is just logged.
        if (status == 0)
            Analytics::get().setCollectionEnabled(true);
        else
            logLine("Could not resolve all analytics dependencies: " + std::to_string(status));
    };
    Analytics::get().checkDependencies(onDependencies);
}

// For each ad kind the callbacks are added before the first load or creation, so that no result
// arrives without a receiver.
void MaxMediation::InitializeRequests() {
    AdsSdk& sdk = AdsSdk::get();
    auto revenue = [this](const std::string& id, const AdInfo& info) { OnAdRevenuePaidEvent(id, info); };

    sdk.interstitial.loadFailed.add(*this, [this](const std::string& id, const AdError& e) { OnInterstitialLoadFailedEvent(id, e); });
    sdk.interstitial.hidden.add(*this, [this](const std::string& id, const AdInfo& i) { OnInterstitialHiddenEvent(id, i); });
    sdk.interstitial.displayFailed.add(*this, [this](const std::string& id, const AdError& e, const AdInfo& i) {
        OnInterstitialAdFailedToDisplayEvent(id, e, i);
    });
    sdk.interstitial.revenuePaid.add(*this, revenue);
    RequestInterstitial();

    // No app open ad is requested here: ShowAdIfReady asks for one when it finds none ready.
    sdk.appOpen.hidden.add(*this, [this](const std::string& id, const AdInfo& i) { OnAppOpenDismissedEvent(id, i); });
    sdk.appOpen.revenuePaid.add(*this, revenue);

    sdk.rewarded.loadFailed.add(*this, [this](const std::string& id, const AdError& e) { OnRewardedAdLoadFailedEvent(id, e); });
    sdk.rewarded.hidden.add(*this, [this](const std::string& id, const AdInfo& i) { OnRewardedAdHiddenEvent(id, i); });
    sdk.rewarded.displayFailed.add(*this, [this](const std::string& id, const AdError& e, const AdInfo& i) {
        OnRewardedAdFailedToDisplayEvent(id, e, i);
    });
    sdk.rewarded.receivedReward.add(*this, [this](const std::string& id, const AdReward& r, const AdInfo& i) {
        OnRewardedAdReceivedRewardEvent(id, r, i);
    });
    sdk.rewarded.revenuePaid.add(*this, revenue);
    RequestRewarded();

    sdk.createBanner(BannerID, bannerPosition);
    sdk.banner.revenuePaid.add(*this, revenue);
    sdk.createRectangle(RectangleID, rectanglePosition);
    sdk.rectangle.revenuePaid.add(*this, revenue);
}

void MaxMediation::RequestInterstitial() { AdsSdk::get().loadInterstitial(InterstitialID); }
void MaxMediation::RequestRewarded() { AdsSdk::get().loadRewarded(RewardedID); }

// Does nothing when no ad is loaded; the wish to show one is not remembered for later.
void MaxMediation::ShowInterstitial() {
    if (AdsSdk::get().isInterstitialReady(InterstitialID)) AdsSdk::get().showInterstitial(InterstitialID);
}

bool MaxMediation::isRewardedAvailable() { return AdsSdk::get().isRewardedReady(RewardedID); }

void MaxMediation::ShowRewarded() {
    if (isRewardedAvailable()) AdsSdk::get().showRewarded(RewardedID);
}

void MaxMediation::ShowBanner() { AdsSdk::get().showBanner(BannerID); }
void MaxMediation::HideBanner() { AdsSdk::get().hideBanner(BannerID); }
void MaxMediation::ShowRectangleBanner() { AdsSdk::get().showRectangle(RectangleID); }
void MaxMediation::HideRectBanner() { AdsSdk::get().hideRectangle(RectangleID); }

// Shows either the app open ad or the banner, not both. When no ad is ready, the banner appears
// and a load begins, so a later call can show the ad; OnAppOpenDismissedEvent then brings the
// banner back.
void MaxMediation::ShowAdIfReady() {
    AdsSdk& sdk = AdsSdk::get();
    if (sdk.isAppOpenReady(AppOpenID)) {
        HideBanner();
        sdk.showAppOpen(AppOpenID);
    } else {
        ShowBanner();
        sdk.loadAppOpen(AppOpenID);
    }
}

void MaxMediation::onApplicationPause(bool paused) {
    // Acts on the return to the game only, not on leaving it.
    if (!paused) ShowAdIfReady();
}

void MaxMediation::RateUs() {
    // The path begins with a slash, so storeURL has to end without one.
    engine().openAddress(storeURL + "/store/apps/details?id=" + engine().device().applicationId);
}

void MaxMediation::MoreFun() { engine().openAddress(moreFunURL); }

void MaxMediation::EventLog(const std::string& str) { Analytics::get().logEvent(str); }

// Whole gigabytes, rounded down: 3900 MB gives 3, and anything below 1024 MB gives 0.
int MaxMediation::RamSize() { return static_cast<int>(engine().device().memoryMB / 1024); }

// ---- SDK callbacks ----

void MaxMediation::OnInterstitialLoadFailedEvent(const std::string&, const AdError&) {
    // The delay keeps a load that fails at once, as without a network, from being repeated in a
    // tight loop. A closed ad or a failed display asks again immediately instead.
    callAfter(kRetrySeconds, [this] { RequestInterstitial(); });
}
void MaxMediation::OnInterstitialAdFailedToDisplayEvent(const std::string&, const AdError&, const AdInfo&) { RequestInterstitial(); }
void MaxMediation::OnInterstitialHiddenEvent(const std::string&, const AdInfo&) { RequestInterstitial(); }

void MaxMediation::OnRewardedAdLoadFailedEvent(const std::string&, const AdError&) {
    callAfter(kRetrySeconds, [this] { RequestRewarded(); });
}
void MaxMediation::OnRewardedAdFailedToDisplayEvent(const std::string&, const AdError&, const AdInfo&) { RequestRewarded(); }
void MaxMediation::OnRewardedAdHiddenEvent(const std::string&, const AdInfo&) { RequestRewarded(); }

// The reward's kind and amount are not passed on, so handlers learn only that one was earned. The
// next ad is requested when this one is hidden, not here.
void MaxMediation::OnRewardedAdReceivedRewardEvent(const std::string&, const AdReward&, const AdInfo&) {
    OnRewardedVideoCompletedEvent.raise();
}

void MaxMediation::OnAppOpenDismissedEvent(const std::string&, const AdInfo&) {
    ShowBanner();
    AdsSdk::get().loadAppOpen(AppOpenID);
}

// Shared by all five ad kinds, which the ad_format value tells apart.
void MaxMediation::OnAdRevenuePaidEvent(const std::string&, const AdInfo& info) {
    Analytics::get().logEvent("ad_impression", {{"ad_platform", std::string(kAdPlatform)},
                                                {"ad_source", info.networkName},
                                                {"ad_unit_name", info.adUnitId},
                                                {"ad_format", std::string(adFormatName(info.format))},
                                                {"value", info.revenue},
                                                {"currency", std::string("USD")}});
}

void MaxMediation::describe(TypeBuilder<MaxMediation>& t) {
    t.field("moreFunURL", &MaxMediation::moreFunURL).link();
    t.field("maxSdkKey", &MaxMediation::maxSdkKey);
    t.field("bannerPosition", &MaxMediation::bannerPosition);
    t.field("rectanglePosition", &MaxMediation::rectanglePosition);
    t.field("BannerID", &MaxMediation::BannerID);
    t.field("InterstitialID", &MaxMediation::InterstitialID);
    t.field("RewardedID", &MaxMediation::RewardedID);
    t.field("RectangleID", &MaxMediation::RectangleID);
    t.field("AppOpenID", &MaxMediation::AppOpenID);
    t.field("storeURL", &MaxMediation::storeURL).link();
    t.op("RequestInterstitial", &MaxMediation::RequestInterstitial);
    t.op("RequestRewarded", &MaxMediation::RequestRewarded);
    t.op("ShowInterstitial", &MaxMediation::ShowInterstitial);
    t.op("ShowRewarded", &MaxMediation::ShowRewarded);
    t.op("ShowBanner", &MaxMediation::ShowBanner);
    t.op("HideBanner", &MaxMediation::HideBanner);
    t.op("ShowRectangleBanner", &MaxMediation::ShowRectangleBanner);
    t.op("HideRectBanner", &MaxMediation::HideRectBanner);
    t.op("ShowAdIfReady", &MaxMediation::ShowAdIfReady);
    t.op("RateUs", &MaxMediation::RateUs);
    t.op("MoreFun", &MaxMediation::MoreFun);
    t.op("EventLog", &MaxMediation::EventLog);
    // Statics outlive a run, so without this the next run in the same process would begin with the
    // old instance and the old handlers.
    t.onNewRun([] {
        _instance.reset();
        OnRewardedVideoCompletedEvent.clear();
    });
}

}  // namespace bh
