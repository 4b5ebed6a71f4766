// The local house-ad network behind the ad SDK header: serves ads of every format from the settings
// of the scene's HouseAdNetwork component, with results delivered at the end of a frame.
#include <algorithm>

#include "platform/ads_sdk.h"
#include "platform/ads_sdk/ad_screens.h"

namespace bh {

namespace {

// A banner view that could not load tries again by itself after this many real seconds.
constexpr double kViewRetrySeconds = 10;

bool isView(AdFormat f) { return f == AdFormat::Banner || f == AdFormat::Rectangle; }

}  // namespace

// The return after the switch covers a number cast to the enumeration that matches no enumerator.
const char* adFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return "banner";
        case AdFormat::Rectangle: return "rectangle";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
        case AdFormat::AppOpen: return "appopen";
    }
    return "unknown";
}

// Holds the SDK's state and its queue of delayed work. Loads, view retries and the initialisation
// all pass through later() and run from frameEnd(), which the engine reaches because this
// registers itself as a layer. Showing and closing ads work at once, without the queue.
struct AdsSdk::Impl : EngineLayer {
    // One ad unit. startLoad takes it from Idle to Loading, finishLoad on to Loaded or back to
    // Idle, and showing a full-screen ad returns it to Idle. A view stays Loaded, so it can be
    // hidden and shown again without a new load.
    struct Unit {
        enum State { Idle, Loading, Loaded };
        State state = Idle;
        AdInfo ad;
        bool created = false;  // views: created by createBanner / createRectangle
        bool shown = false;    // views: the game asked to show it
        bool onScreen = false; // views: shown with an ad in it
        int position = 0;      // views: a BannerPosition or AdViewPosition
    };
    struct Pending {
        double due;
        uint64_t seq;
        std::function<void()> fn;
    };

    explicit Impl(AdsSdk& s) : sdk(s) { engine().addLayer(this); }
    ~Impl() override {
        // The engine may already be gone when this is destroyed, and then there is no layer list
        // to leave.
        if (Engine::exists()) engine().removeLayer(this);
    }
    const char* layerName() const override { return "ads"; }

    // Results that are due run now, in the order they were asked for. What they ask for in turn
    // comes at a later frame, as an asynchronous SDK would deliver it.
    void frameEnd() override {
        screens.update();
        const double now = engine().realTime() + 1e-9;
        // Due entries are moved out before the first one runs, because a callback may call later()
        // and grow `pending`, which would invalidate an iterator over it.
        std::vector<Pending> due;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        // The due time decides and `seq` only breaks ties: a request made at 10.0 s with 0.5 s
        // latency runs after one made at 10.2 s with none.
        std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        for (auto& p : due) p.fn();
    }

    void later(double seconds, std::function<void()> fn) { pending.push_back({engine().realTime() + seconds, ++seq, std::move(fn)}); }

    AdFill fill() const { return fillOverride ? *fillOverride : settings.fill; }

    // Creates an Idle entry on first use, while findUnit only looks, so queries should use
    // findUnit. The format is part of the key, so one identifier can serve two formats separately.
    // References stay valid when other units are added, since a map does not move its elements.
    Unit& unit(AdFormat f, const std::string& id) {
        Unit& u = units[{static_cast<int>(f), id}];
        u.ad.adUnitId = id;
        u.ad.format = f;
        return u;
    }
    const Unit* findUnit(AdFormat f, const std::string& id) const {
        auto it = units.find({static_cast<int>(f), id});
        return it == units.end() ? nullptr : &it->second;
    }

    // The eCPM is for 1000 impressions: a rewarded eCPM of 12 gives 0.012 dollars for one. A
    // failed show also reports this figure, although nothing was earned.
    AdInfo adFor(AdFormat f, const std::string& id) const {
        return AdInfo{id, f, settings.networkName, settings.ecpm[static_cast<int>(f)] / 1000.0};
    }

    void raiseLoaded(AdFormat f, const std::string& id, const AdInfo& ad) {
        switch (f) {
            case AdFormat::Banner: sdk.banner.loaded.raise(id, ad); break;
            case AdFormat::Rectangle: sdk.rectangle.loaded.raise(id, ad); break;
            case AdFormat::Interstitial: sdk.interstitial.loaded.raise(id, ad); break;
            case AdFormat::Rewarded: sdk.rewarded.loaded.raise(id, ad); break;
            case AdFormat::AppOpen: sdk.appOpen.loaded.raise(id, ad); break;
        }
    }
    void raiseLoadFailed(AdFormat f, const std::string& id, const AdError& e) {
        switch (f) {
            case AdFormat::Banner: sdk.banner.loadFailed.raise(id, e); break;
            case AdFormat::Rectangle: sdk.rectangle.loadFailed.raise(id, e); break;
            case AdFormat::Interstitial: sdk.interstitial.loadFailed.raise(id, e); break;
            case AdFormat::Rewarded: sdk.rewarded.loadFailed.raise(id, e); break;
            case AdFormat::AppOpen: sdk.appOpen.loadFailed.raise(id, e); break;
        }
    }
    void raiseRevenue(const AdInfo& ad) {
        switch (ad.format) {
            case AdFormat::Banner: sdk.banner.revenuePaid.raise(ad.adUnitId, ad); break;
            case AdFormat::Rectangle: sdk.rectangle.revenuePaid.raise(ad.adUnitId, ad); break;
            case AdFormat::Interstitial: sdk.interstitial.revenuePaid.raise(ad.adUnitId, ad); break;
            case AdFormat::Rewarded: sdk.rewarded.revenuePaid.raise(ad.adUnitId, ad); break;
            case AdFormat::AppOpen: sdk.appOpen.revenuePaid.raise(ad.adUnitId, ad); break;
        }
    }
    // The rewarded group is returned as its base, so `receivedReward` has to be raised on
    // `sdk.rewarded` directly. Whatever is neither rewarded nor app-open gets the interstitial
    // group, so banner formats must not be passed here.
    FullScreenAdCallbacks& fullScreen(AdFormat f) {
        if (f == AdFormat::Rewarded) return sdk.rewarded;
        return f == AdFormat::AppOpen ? sdk.appOpen : sdk.interstitial;
    }

    // Asks the network for an ad; the answer comes after the load latency.
    void startLoad(AdFormat f, const std::string& id) {
        Unit& u = unit(f, id);
        if (u.state != Unit::Idle) return;
        u.state = Unit::Loading;
        // Counts the loads that start, view retries among them, but not the requests ignored
        // above.
        ++loads[static_cast<int>(f)];
        // The answer is settled at the request, so a setFill() during the latency does not change
        // a load already under way.
        const AdFill answer = id.empty() ? AdFill::NoFill : fill();
        later(settings.loadLatency, [this, f, id, answer] { finishLoad(f, id, answer); });
    }

    void finishLoad(AdFormat f, const std::string& id, AdFill answer) {
        Unit& u = unit(f, id);
        if (u.state != Unit::Loading) return;
        // Initialisation is checked at delivery, not at the request. A load asked for right after
        // initialize() can therefore succeed, as the initialisation was queued first and runs
        // first.
        if (answer == AdFill::Fill && initialized) {
            u.state = Unit::Loaded;
            u.ad = adFor(f, id);
            // State and ad are in place before the callbacks, so a `loaded` callback can show the
            // ad straight away.
            raiseLoaded(f, id, u.ad);
            // Brings the view on screen if the game asked to show it while it was still loading.
            if (isView(f)) refreshView(f, id);
            return;
        }
        // Idle again before the callbacks, so that a `loadFailed` callback can request a new load
        // at once.
        u.state = Unit::Idle;
        AdError e;
        // The first matching reason wins: before initialisation even an empty identifier reports
        // -1.
        if (!initialized) e = {-1, "The ad SDK is not initialised"};
        else if (id.empty()) e = {-5, "Invalid ad unit"};
        else if (answer == AdFill::Offline) e = {-1009, "No network connection"};
        else e = {204, "No fill"};
        raiseLoadFailed(f, id, e);
        // Views keep trying by themselves while they exist.
        if (isView(f) && unit(f, id).created)
            later(kViewRetrySeconds, [this, f, id] {
                // The state is looked up afresh after the wait, since a unit that is loading or
                // loaded by then needs no retry.
                if (findUnit(f, id) && findUnit(f, id)->state == Unit::Idle) startLoad(f, id);
            });
    }

    // A view shown with an ad in it comes on screen, which is one impression.
    void refreshView(AdFormat f, const std::string& id) {
        Unit& u = unit(f, id);
        const bool visible = u.created && u.shown && u.state == Unit::Loaded;
        if (visible && !u.onScreen) {
            // Set before the revenue callbacks, so one that calls showBanner() again adds no
            // second impression. Show, hide and show again count two impressions from a single
            // load; two shows in a row count one.
            u.onScreen = true;
            screens.setView(f, u.position, true);
            raiseRevenue(u.ad);
        } else if (!visible && u.onScreen) {
            u.onScreen = false;
            screens.setView(f, u.position, false);
        }
    }

    AdsSdk& sdk;
    std::string key;
    bool initStarted = false, initialized = false;
    HouseNetworkSettings settings;
    std::optional<AdFill> fillOverride;
    std::map<std::pair<int, std::string>, Unit> units;
    std::vector<Pending> pending;
    uint64_t seq = 0;
    // Also the lock that lets one full-screen ad up at a time, across all three formats.
    std::optional<AdInfo> onScreen;  // the full-screen ad being shown
    AdScreens screens;
    int loads[5] = {};
};

// `impl_` is the last member of the class, so the callback lists exist before Impl refers to them
// and outlive it.
AdsSdk::AdsSdk() : impl_(std::make_unique<Impl>(*this)) {}
// Defaulted here because destroying the unique_ptr needs the complete Impl.
AdsSdk::~AdsSdk() = default;

AdsSdk& AdsSdk::get() { return engine().service<AdsSdk>(); }

void AdsSdk::setSdkKey(const std::string& key) { impl_->key = key; }

void AdsSdk::initialize() {
    if (impl_->initStarted) return;
    // A refusal leaves `initStarted` false, so a call made after setSdkKey() still works.
    if (impl_->key.empty()) {
        logLine("Ads: no SDK key set; the ad network stays off");
        return;
    }
    impl_->initStarted = true;
    impl_->later(0, [this] {
        // Set before the callbacks, so that they already find isInitialized() true.
        impl_->initialized = true;
        initialized.raise();
    });
}

bool AdsSdk::isInitialized() const { return impl_->initialized; }

void AdsSdk::load(AdFormat format, const std::string& unit) { impl_->startLoad(format, unit); }

bool AdsSdk::isReady(AdFormat format, const std::string& unit) const {
    const Impl::Unit* u = impl_->findUnit(format, unit);
    return u && u->state == Impl::Unit::Loaded;
}

void AdsSdk::show(AdFormat format, const std::string& unit, const std::string&, const std::string&) {
    FullScreenAdCallbacks& cb = impl_->fullScreen(format);
    if (impl_->onScreen) {
        cb.displayFailed.raise(unit, AdError{-23, "Another ad is on screen"}, impl_->adFor(format, unit));
        return;
    }
    // Readiness is asked first, so a failed show adds no entry to `units`.
    Impl::Unit* u = isReady(format, unit) ? &impl_->unit(format, unit) : nullptr;
    if (!u) {
        cb.displayFailed.raise(unit, AdError{-24, "No ad loaded"}, impl_->adFor(format, unit));
        return;
    }
    // A shown ad is used up; the unit needs a new load for the next one.
    u->state = Impl::Unit::Idle;
    // Set before `displayed` is raised: a callback that tries to show another ad gets
    // `displayFailed` instead of replacing this one.
    impl_->onScreen = u->ad;
    const AdInfo ad = u->ad;
    // Its close control: watched to the end earns the reward, closed early earns nothing.
    impl_->screens.showFullScreen(ad, [this](bool watched) {
        // finishOnScreen() does not look at the time played; that decision is made here, and a
        // direct call grants the reward at any moment.
        if (watched) finishOnScreen();
        else closeOnScreen();
    });
    cb.displayed.raise(unit, ad);
    impl_->raiseRevenue(ad);
}

void AdsSdk::createBanner(const std::string& unit, BannerPosition position) {
    Impl::Unit& u = impl_->unit(AdFormat::Banner, unit);
    u.created = true;
    u.position = static_cast<int>(position);
    // Ignored if the unit is loading or loaded. A repeated create then changes just the stored
    // position, which is read the next time the view comes on screen.
    impl_->startLoad(AdFormat::Banner, unit);
}

void AdsSdk::createRectangle(const std::string& unit, AdViewPosition position) {
    Impl::Unit& u = impl_->unit(AdFormat::Rectangle, unit);
    u.created = true;
    u.position = static_cast<int>(position);
    impl_->startLoad(AdFormat::Rectangle, unit);
}

void AdsSdk::setViewShown(AdFormat format, const std::string& unit, bool shown) {
    const Impl::Unit* found = impl_->findUnit(format, unit);
    if (!found || !found->created) return;  // nothing to show before the view exists
    // The wish is kept even while no ad is loaded, and finishLoad acts on it later.
    impl_->unit(format, unit).shown = shown;
    impl_->refreshView(format, unit);
}

// A load under way keeps its latency and answer but takes the new network name and eCPM, because
// adFor runs at delivery.
void AdsSdk::configure(const HouseNetworkSettings& settings) { impl_->settings = settings; }
void AdsSdk::setFill(AdFill fill) { impl_->fillOverride = fill; }
const HouseNetworkSettings& AdsSdk::settings() const { return impl_->settings; }

std::optional<AdFormat> AdsSdk::fullScreenOnScreen() const {
    if (!impl_->onScreen) return std::nullopt;
    return impl_->onScreen->format;
}

bool AdsSdk::viewOnScreen(AdFormat format) const {
    return std::any_of(impl_->units.begin(), impl_->units.end(), [&](const auto& kv) {
        return kv.first.first == static_cast<int>(format) && kv.second.onScreen;
    });
}

bool AdsSdk::finishOnScreen() {
    if (!impl_->onScreen) return false;
    // A copy, since a reward callback may show another ad and refill `onScreen` before `hidden` is
    // raised for this one.
    const AdInfo ad = *impl_->onScreen;
    impl_->onScreen.reset();
    // The game's time and sound come back before any callback, so what a callback sets is not
    // overwritten by the restore.
    impl_->screens.hideFullScreen();
    if (ad.format == AdFormat::Rewarded)
        rewarded.receivedReward.raise(ad.adUnitId, AdReward{impl_->settings.rewardLabel, impl_->settings.rewardAmount}, ad);
    impl_->fullScreen(ad.format).hidden.raise(ad.adUnitId, ad);
    return true;
}

// Ends the ad in the same order as finishOnScreen, but gives no reward however long the video has
// played.
bool AdsSdk::closeOnScreen() {
    if (!impl_->onScreen) return false;
    const AdInfo ad = *impl_->onScreen;
    impl_->onScreen.reset();
    impl_->screens.hideFullScreen();
    impl_->fullScreen(ad.format).hidden.raise(ad.adUnitId, ad);
    return true;
}

int AdsSdk::loadRequests(AdFormat format) const { return impl_->loads[static_cast<int>(format)]; }

// ---- the scene's settings ----

void HouseAdNetwork::onCreate() {
    // Starts from the current settings, so the reward label and amount, which this component does
    // not carry, keep their values.
    HouseNetworkSettings s = AdsSdk::get().settings();
    s.fill = fill;
    s.loadLatency = std::max(0.0f, loadLatency);
    s.networkName = networkName;
    // Must follow the order of AdFormat, which indexes `ecpm`. Negative figures become 0, so an
    // impression cannot report a loss.
    const float ecpms[5] = {bannerEcpm, rectangleEcpm, interstitialEcpm, rewardedEcpm, appOpenEcpm};
    for (int i = 0; i < 5; ++i) s.ecpm[i] = std::max(0.0f, ecpms[i]);
    AdsSdk::get().configure(s);
}

void HouseAdNetwork::describe(TypeBuilder<HouseAdNetwork>& t) {
    t.field("fill", &HouseAdNetwork::fill);
    t.field("loadLatency", &HouseAdNetwork::loadLatency);
    t.field("networkName", &HouseAdNetwork::networkName);
    t.field("bannerEcpm", &HouseAdNetwork::bannerEcpm);
    t.field("rectangleEcpm", &HouseAdNetwork::rectangleEcpm);
    t.field("interstitialEcpm", &HouseAdNetwork::interstitialEcpm);
    t.field("rewardedEcpm", &HouseAdNetwork::rewardedEcpm);
    t.field("appOpenEcpm", &HouseAdNetwork::appOpenEcpm);
}

void registerAdsSdkTypes(Registry& r) {
    // The numbers must match the enumerators of both position types, which share one order;
    // setView turns the same numbers into a column and a row.
    const std::vector<std::pair<std::string, int>> positions = {
        {"TopLeft", 0},    {"TopCenter", 1},   {"TopRight", 2},     {"Centered", 3},    {"CenterLeft", 4},
        {"CenterRight", 5}, {"BottomLeft", 6}, {"BottomCenter", 7}, {"BottomRight", 8}};
    r.enumeration<BannerPosition>(positions);
    r.enumeration<AdViewPosition>(positions);
    r.enumeration<AdFill>({{"Fill", 0}, {"NoFill", 1}, {"Offline", 2}});
    r.component<HouseAdNetwork>("HouseAdNetwork");
}

}  // namespace bh
