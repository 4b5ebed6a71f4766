// Scenario commands of the house-ad network: set its fill, close the ad on screen, check what shows.
#include "platform/ads_sdk.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

// Lists the full-screen ad first, then the banner, then the rectangle. An interstitial with a
// banner gives their two names joined by " and "; nothing showing gives "no ad". Used for failure
// messages only.
std::string onScreenText(const AdsSdk& sdk) {
    std::string s;
    if (auto f = sdk.fullScreenOnScreen()) s = adFormatName(*f);
    // The separator depends on whether `s` is still empty, so a view with no full-screen ad before
    // it starts the text without " and ".
    for (AdFormat v : {AdFormat::Banner, AdFormat::Rectangle})
        if (sdk.viewOnScreen(v)) s += (s.empty() ? "" : " and ") + std::string(adFormatName(v));
    return s.empty() ? "no ad" : s;
}

// ad-finish and ad-close: the player ends the full-screen ad on screen.
ScenarioCommand closing(const std::string& name, bool watched) {
    // Both commands take no arguments and differ only in `watched`, which picks finishOnScreen or
    // closeOnScreen when the step runs.
    return ScenarioCommand{name, name, ScenarioPhase::Step, 0, 0,
                           [watched](const ScenarioArgs&) -> ScenarioAction {
                               return [watched](ScenarioRun& run) {
                                   AdsSdk& sdk = AdsSdk::get();
                                   // Read before the ad is ended, so that the message tells what
                                   // the step found and not what was left afterwards.
                                   const std::string shown = onScreenText(sdk);
                                   const bool done = watched ? sdk.finishOnScreen() : sdk.closeOnScreen();
                                   run.check(done, [&] { return "expected a full-screen ad on screen, found " + shown; });
                               };
                           },
                           {}};
}

}  // namespace

// `ads` may stand anywhere in a scenario, while the other three commands are steps.
void addAdCommands(std::map<std::string, ScenarioCommand>& table) {
    table["ads"] = ScenarioCommand{
        "ads", "ads fill|nofill|offline", ScenarioPhase::Anywhere, 1, 1,
        [](const ScenarioArgs& a) -> ScenarioAction {
            static const std::map<std::string, AdFill> fills = {
                {"fill", AdFill::Fill}, {"nofill", AdFill::NoFill}, {"offline", AdFill::Offline}};
            // The word is looked up while the scenario is parsed, so a misspelled one throws there
            // and not when the action runs. The action captures just the resulting AdFill.
            auto it = fills.find(a[0]);
            if (it == fills.end()) throw ScenarioSyntaxError("expected fill, nofill or offline, found " + inQuotes(a[0]));
            return [fill = it->second](ScenarioRun&) { AdsSdk::get().setFill(fill); };
        },
        {}};
    table["ad-finish"] = closing("ad-finish", true);
    table["ad-close"] = closing("ad-close", false);
    table["expect-ad"] = ScenarioCommand{
        "expect-ad", "expect-ad FORMAT", ScenarioPhase::Step, 1, 1,
        [](const ScenarioArgs& a) -> ScenarioAction {
            // `none` maps to an empty optional, which is a valid request; an unknown word is told
            // apart from it by find returning end().
            static const std::map<std::string, std::optional<AdFormat>> formats = {
                {"interstitial", AdFormat::Interstitial}, {"rewarded", AdFormat::Rewarded},
                {"appopen", AdFormat::AppOpen},           {"banner", AdFormat::Banner},
                {"rectangle", AdFormat::Rectangle},       {"none", std::nullopt}};
            auto it = formats.find(a[0]);
            if (it == formats.end())
                throw ScenarioSyntaxError("expected interstitial, rewarded, appopen, banner, rectangle or none, found " +
                                          inQuotes(a[0]));
            return [want = it->second, name = a[0]](ScenarioRun& run) {
                const AdsSdk& sdk = AdsSdk::get();
                bool ok;
                // `none` asks about full-screen ads only, so it passes while a banner or rectangle
                // shows. Those two views are queried one by one, since they can be up beside a
                // full-screen ad. The remaining formats compare optionals: with no full-screen ad
                // up, the empty result differs from `want` and the check fails.
                if (!want) ok = !sdk.fullScreenOnScreen();
                else if (*want == AdFormat::Banner || *want == AdFormat::Rectangle) ok = sdk.viewOnScreen(*want);
                else ok = sdk.fullScreenOnScreen() == want;
                run.check(ok, [&] {
                    return (want ? "expected the " + name + " ad on screen" : std::string("expected no full-screen ad on screen")) +
                           ", found " + onScreenText(sdk);
                });
            };
        },
        {}};
}

}  // namespace bh::scenario_detail
