// The ad-mediation SDK as the game sees it: an SDK key, an asynchronous initialisation, ad units of
// five formats loaded, checked and shown by identifier, and callbacks for what happens to them.
//
// Behind it (src/platform/ads_sdk/) runs our local house-ad network, configured by the
// `HouseAdNetwork` component on the ad service's scene object. What the stand-in does:
//   [x] SDK key; initialisation reports at the end of the next frame (refused without a key)
//   [x] interstitial, rewarded video, app-open: load per ad unit, is-ready, show, hidden, reward
//   [x] banner and rectangle banner: create at a position (loads at once), show, hide
//   [x] fill, no fill or no network, and a load latency in real seconds
//   [x] a revenue report for every impression, from a configured eCPM per format
//   [x] a full-screen ad stays on screen until closed (`finishOnScreen` / `closeOnScreen`);
//       a rewarded video grants only when watched to the end
//   [x] the ads on screen (ad_screens.h): a full-screen ad with a close control, a rewarded video
//       with its countdown; the game waits behind it (time scale 0, audio paused); banner views
//   [x] a banner makes one impression each time it comes on screen
// Callbacks run on the main thread. Neither the SDK key nor ad-unit identifiers are ever logged.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

enum class AdFormat { Banner, Rectangle, Interstitial, Rewarded, AppOpen };
/// The format's name in impression data and scenario lines: "banner", "rectangle",
/// "interstitial", "rewarded", "appopen".
const char* adFormatName(AdFormat format);

/// Screen positions of a banner.
enum class BannerPosition { TopLeft, TopCenter, TopRight, Centered, CenterLeft, CenterRight, BottomLeft, BottomCenter, BottomRight };
/// Screen positions of other ad views (the rectangle banner).
enum class AdViewPosition { TopLeft, TopCenter, TopRight, Centered, CenterLeft, CenterRight, BottomLeft, BottomCenter, BottomRight };

/// What the house network answers to loads: ads, no ads to serve, or no network at all.
enum class AdFill { Fill, NoFill, Offline };

/// An ad that was loaded or shown.
struct AdInfo {
    std::string adUnitId;
    AdFormat format = AdFormat::Banner;
    std::string networkName;  // the network that served it
    double revenue = 0;       // US dollars earned by one impression
};

struct AdError {
    int code = 0;
    std::string message;
};

/// The reward a rewarded video reports; the game decides itself what to grant.
struct AdReward {
    std::string label;
    int amount = 0;
};

/// A list of callbacks, each belonging to a component: it is skipped and dropped once that
/// component is gone. Each call is guarded, so a failing callback does not stop the others.
template <class... A>
class AdCallbacks {
public:
    /// Appends `fn`, owned by `owner`.
    void add(const Component& owner, std::function<void(A...)> fn) { entries_.push_back({Ref<const Component>(owner), std::move(fn)}); }
    /// Removes every callback of `owner`.
    void removeAll(const Component& owner) {
        std::erase_if(entries_, [&](const Entry& e) { return !e.owner || e.owner.get() == &owner; });
    }
    /// Calls every live callback in the order added.
    void raise(A... args) {
        std::erase_if(entries_, [](const Entry& e) { return !e.owner; });
        const auto now = entries_;
        for (const Entry& e : now)
            if (const Component* c = e.owner.get()) engine().guarded("ad callback", c, [&] { e.fn(args...); });
    }
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        Ref<const Component> owner;
        std::function<void(A...)> fn;
    };
    std::vector<Entry> entries_;
};

/// Callbacks of a full-screen format (interstitial, app-open).
struct FullScreenAdCallbacks {
    AdCallbacks<const std::string&, const AdInfo&> loaded;
    AdCallbacks<const std::string&, const AdError&> loadFailed;
    AdCallbacks<const std::string&, const AdInfo&> displayed;
    AdCallbacks<const std::string&, const AdError&, const AdInfo&> displayFailed;
    AdCallbacks<const std::string&, const AdInfo&> hidden;
    AdCallbacks<const std::string&, const AdInfo&> revenuePaid;
};

struct RewardedAdCallbacks : FullScreenAdCallbacks {
    /// The video was watched to the end; comes before `hidden`.
    AdCallbacks<const std::string&, const AdReward&, const AdInfo&> receivedReward;
};

/// Callbacks of a banner or rectangle banner.
struct AdViewCallbacks {
    AdCallbacks<const std::string&, const AdInfo&> loaded;
    AdCallbacks<const std::string&, const AdError&> loadFailed;
    AdCallbacks<const std::string&, const AdInfo&> revenuePaid;
};

/// How the house network behaves; set by the `HouseAdNetwork` component.
struct HouseNetworkSettings {
    AdFill fill = AdFill::Fill;
    double loadLatency = 0;  // real seconds from a load request to its result
    std::string networkName = "House";
    // US dollars per 1000 impressions, by format (indexed by AdFormat).
    double ecpm[5] = {0.5, 1.5, 6, 12, 4};
    std::string rewardLabel = "coins";
    int rewardAmount = 1;
};

class AdsSdk {
public:
    /// The name the mediation layer reports itself by ("ad_platform" of impressions).
    static constexpr const char* kMediationName = "Backhoe House Ads";

    AdsSdk();
    ~AdsSdk();
    AdsSdk(const AdsSdk&) = delete;
    AdsSdk& operator=(const AdsSdk&) = delete;

    /// The running engine's SDK.
    static AdsSdk& get();

    // ---- start-up ----
    /// Hands over the key; needed before initialize().
    void setSdkKey(const std::string& key);
    /// Starts the initialisation; `initialized` callbacks follow at the end of the next frame. A
    /// second call does nothing.
    void initialize();
    bool isInitialized() const;
    AdCallbacks<> initialized;

    // ---- full-screen formats ----
    /// Asks for an ad for the unit; `loaded` or `loadFailed` follows after the load latency.
    /// A unit that is loading or already loaded ignores the request.
    void loadInterstitial(const std::string& unit) { load(AdFormat::Interstitial, unit); }
    bool isInterstitialReady(const std::string& unit) const { return isReady(AdFormat::Interstitial, unit); }
    /// Shows the unit's loaded ad; `displayed` and `revenuePaid` follow at once, or `displayFailed`
    /// when nothing is loaded or another full-screen ad is on screen.
    void showInterstitial(const std::string& unit, const std::string& placement = {}, const std::string& customData = {}) {
        show(AdFormat::Interstitial, unit, placement, customData);
    }
    void loadRewarded(const std::string& unit) { load(AdFormat::Rewarded, unit); }
    bool isRewardedReady(const std::string& unit) const { return isReady(AdFormat::Rewarded, unit); }
    void showRewarded(const std::string& unit, const std::string& placement = {}, const std::string& customData = {}) {
        show(AdFormat::Rewarded, unit, placement, customData);
    }
    void loadAppOpen(const std::string& unit) { load(AdFormat::AppOpen, unit); }
    bool isAppOpenReady(const std::string& unit) const { return isReady(AdFormat::AppOpen, unit); }
    void showAppOpen(const std::string& unit, const std::string& placement = {}, const std::string& customData = {}) {
        show(AdFormat::AppOpen, unit, placement, customData);
    }
    FullScreenAdCallbacks interstitial;
    RewardedAdCallbacks rewarded;
    FullScreenAdCallbacks appOpen;

    // ---- banners ----
    /// Creates the unit's view at a position, hidden, and starts loading it.
    void createBanner(const std::string& unit, BannerPosition position);
    void showBanner(const std::string& unit) { setViewShown(AdFormat::Banner, unit, true); }
    void hideBanner(const std::string& unit) { setViewShown(AdFormat::Banner, unit, false); }
    void createRectangle(const std::string& unit, AdViewPosition position);
    void showRectangle(const std::string& unit) { setViewShown(AdFormat::Rectangle, unit, true); }
    void hideRectangle(const std::string& unit) { setViewShown(AdFormat::Rectangle, unit, false); }
    AdViewCallbacks banner;
    AdViewCallbacks rectangle;

    // ---- the house network ----
    /// Network behaviour from the scene; a fill set by setFill() stays in force over it.
    void configure(const HouseNetworkSettings& settings);
    /// Fill, no fill or no network from the next load on, whatever the scene configures.
    void setFill(AdFill fill);
    const HouseNetworkSettings& settings() const;
    /// The full-screen ad on screen, if any.
    std::optional<AdFormat> fullScreenOnScreen() const;
    /// Whether a banner (or rectangle banner) of that format is visible with an ad in it.
    bool viewOnScreen(AdFormat format) const;
    /// The player watches the full-screen ad to its end and closes it: a rewarded video reports its
    /// reward, then the ad is hidden. False when no full-screen ad is on screen.
    bool finishOnScreen();
    /// The player closes the full-screen ad early: hidden, no reward. False when none is on screen.
    bool closeOnScreen();
    /// Load requests made for a format in this run (retries included).
    int loadRequests(AdFormat format) const;

private:
    struct Impl;
    void load(AdFormat format, const std::string& unit);
    bool isReady(AdFormat format, const std::string& unit) const;
    void show(AdFormat format, const std::string& unit, const std::string& placement, const std::string& customData);
    void setViewShown(AdFormat format, const std::string& unit, bool shown);
    std::unique_ptr<Impl> impl_;
};

/// The house network's settings on a scene object (next to the ad service); applied when created.
class HouseAdNetwork : public Component {
public:
    AdFill fill = AdFill::Fill;
    float loadLatency = 0;
    std::string networkName = "House";
    float bannerEcpm = 0.5f, rectangleEcpm = 1.5f, interstitialEcpm = 6, rewardedEcpm = 12, appOpenEcpm = 4;

    void onCreate() override;
    static void describe(TypeBuilder<HouseAdNetwork>& t);
};

/// Registers HouseAdNetwork and the ad enumerations.
void registerAdsSdkTypes(Registry& r);

}  // namespace bh
