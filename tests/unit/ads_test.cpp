// The ad service, the house-ad network behind it, the reward manager and opening addresses.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "ads/max_mediation.h"
#include "app_fixture.h"
#include "engine_test_support.h"
#include "menus/rewarded_manager.h"
#include "platform/ads_sdk.h"
#include "platform/analytics_sdk.h"

namespace {

using namespace bh;
using bhtest::EngineTest;
using bhtest::Probe;

// Exercises ads from the single event up to the whole game. The tests on EngineTest write a tiny
// scene, boot it and step frames by hand; those on AdsService run the game's own content through
// GameRun. Both kinds reach the same process-wide objects, AdsSdk::get(), Analytics::get() and the
// static reward event, so a test sets fill, key or status itself before the step that depends on
// it. Results are read from callbacks, request counters, opened addresses and the log, where this
// helper counts exact lines.
int countLines(const Engine& e, const std::string& line) {
    int n = 0;
    // The whole line has to match, so a longer line that merely contains the text is not counted.
    // The cast is there only to reach log() from a const engine; the lines are just read.
    for (auto& l : const_cast<Engine&>(e).log().lines()) n += l == line;
    return n;
}

// ---- the reward-completed event ----

class AdsEvent : public EngineTest {};

// A handler is known by its component and its name together. Both probes register a "first", so
// removing the one that belongs to a must leave the one that belongs to b in place.
TEST_F(AdsEvent, HandlersRunInOrderAddedAndRemoveTakesOnlyThatHandler) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe"}]},
                      {"name": "B", "components": [{"type": "TestProbe"}]}])");
    boot();
    Probe& a = comp<Probe>("/A");
    Probe& b = comp<Probe>("/B");
    RewardedVideoEvent ev;
    std::vector<std::string> calls;
    ev.add(a, "first", [&] { calls.push_back("a.first"); });
    ev.add(b, "first", [&] {
        calls.push_back("b.first");
        throw std::runtime_error("boom");  // must not stop the handlers after it
    });
    ev.add(a, "second", [&] { calls.push_back("a.second"); });
    ev.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.first", "b.first", "a.second"}));
    // The exception is caught by raise() and ends up in the log, so the failure stays visible
    // although the caller never sees it.
    EXPECT_NE(logLineWith("boom"), "");

    calls.clear();
    ev.remove(a, "first");
    ev.remove(a, "missing");  // nothing to remove: nothing changes
    ev.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"b.first", "a.second"}));

    // A handler whose component is gone is dropped, not called.
    calls.clear();
    // Two handlers are left at this point, b.first and a.second. After the raise the size is 1,
    // which shows that the dead entry was erased and not merely skipped.
    eng().destroy(b.object());
    frames(1);
    ev.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.second"}));
    EXPECT_EQ(ev.size(), 1u);
}

// ---- the reward manager across scenes ----

class RewardManagerScenes : public EngineTest {
protected:
    // A scene holding its own copy of the reward manager, as every menu scene might.
    static std::string withManager(const std::string& root) {
        // The root name is also spliced into the two reference paths, so a manager named Copy
        // points at /Copy/Coins/Cash and not at the texts of another copy. The PunchScale tween on
        // Coins is what the pulse test watches, and Panel starts inactive so that an alert has
        // something to open.
        return R"([{"name": ")" + root + R"(", "components": [{"type": "RewardedManager",
                     "cashText": "/)" + root + R"(/Coins/Cash", "alertMessage": "/)" + root + R"(/Panel"}],
                   "children": [
                     {"name": "Coins", "components": [{"type": "TweenAnimation", "kind": "PunchScale", "to": [0.2, 0.2, 0.2]}],
                      "children": [{"name": "Cash", "components": [{"type": "Text"}]}]},
                     {"name": "Panel", "active": false, "children": [
                       {"name": "Frame", "children": [{"name": "Message", "components": [{"type": "Text"}]}]}]}]}])";
    }
};

// Loading a scene that carries its own manager must neither replace the first one nor leave a
// second handler behind, because one finished video would then be paid out more than once.
TEST_F(RewardManagerScenes, OneManagerWithOneHandlerAfterManyLoads) {
    scene("First", withManager("Rewards"));
    scene("Second", withManager("Copy"));
    boot();
    frames(1);
    for (int i = 0; i < 3; ++i) {
        // With i at 0, 1 and 2 this loads Second, First and Second. Together with the one from
        // boot, four managers wake up, which is where the counts of 4 below come from.
        eng().loadScene(i % 2 ? "First" : "Second");
        frames(2);
    }
    const auto managers = eng().findComponents<RewardedManager>(true);
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->object().name(), "Rewards");
    EXPECT_EQ(RewardedManager::Instance(), managers[0]);
    // The first check asks for exactly one registration by the kept manager; the second sees to it
    // that no discarded copy still has an entry of its own.
    EXPECT_EQ(MaxMediation::OnRewardedVideoCompletedEvent.count(*managers[0], "OnRewardedVideoCompleted"), 1);
    EXPECT_EQ(MaxMediation::OnRewardedVideoCompletedEvent.size(), 1u);
    // Each duplicate woke, registered and removed itself again while it was destroyed.
    EXPECT_EQ(countLines(eng(), "Reward Manager Awake"), 4);
    EXPECT_EQ(countLines(eng(), "On Enable"), 4);
    // Three copies are discarded and each accounts for two of these lines. The text is compared as
    // a whole, so it has to match the logged spelling letter for letter.
    EXPECT_EQ(countLines(eng(), "On Disbale"), 6);

    // The kept manager still grants: kind 0 adds 1000 coins once.
    MaxMediation::OnRewardedVideoCompletedEvent.raise();
    EXPECT_EQ(managers[0]->cashText->text, "1000");
}

TEST_F(RewardManagerScenes, ShowAlertPulsesTheCoinDisplayAndCoinsStopAtTheLargestCount) {
    scene("First", withManager("Rewards"));
    boot();
    frames(1);
    RewardedManager& rm = comp<RewardedManager>("/Rewards");
    SceneObject& coins = object("/Rewards/Coins");
    // With an amount of 0 the balance stays as it is, so the pulse is tied to the alert and not to
    // a gain of coins.
    rm.ShowAlert("hello", 0);
    // Four frames put the check in the middle of the tween, while the scale is still away from 1.
    frames(4);
    EXPECT_NE(coins.transform().localScale().x, 1.0f) << "the coin display pulses";
    rm.HideMessage();
    EXPECT_FALSE(object("/Rewards/Panel").activeFlag());

    // A balance near the 32-bit limit does not wrap around to a negative count.
    rm.ShowAlert("rich", 2147483000);
    // After the first alert only 647 coins fit below 2147483647. Adding 1000 would give
    // 2147484000, so the count stops at the limit, while the message is still replaced.
    rm.ShowAlert("richer", 1000);
    EXPECT_EQ(rm.cashText->text, "2147483647");
    EXPECT_EQ(comp<Text>("/Rewards/Panel/Frame/Message").text, "richer");
}

// ---- device facts and outside pages ----

class AdsDevice : public EngineTest {};

// The size is megabytes divided by 1024 without rounding up: 3999 gives 3, 4096 gives exactly 4,
// and 1023 gives 0.
TEST_F(AdsDevice, RamSizeIsWholeGigabytesRoundedDown) {
    scene("Main", R"([{"name": "Ads", "components": [{"type": "MaxMediation"}]}])");
    for (auto [mb, gb] : std::vector<std::pair<int64_t, int>>{{3999, 3}, {4096, 4}, {1023, 0}, {16384, 16}}) {
        Engine::Options o;
        o.contentDir = dir;
        o.memoryMB = mb;
        // Memory is an option passed when an engine is constructed, so each case builds and boots
        // its own engine over the same content folder.
        Engine device(o);
        device.boot();
        EXPECT_EQ(device.rootNamed("Ads")->getComponent<MaxMediation>()->RamSize(), gb) << mb << " MB";
    }
}

TEST_F(AdsDevice, RateUsPutsTheApplicationIdAfterIdEquals) {
    write("build.json", R"({"scenes": ["Main"], "applicationId": "games.test.app_1"})");
    write("scenes/Main.json", R"j({"objects": [{"name": "Ads", "components": [{"type": "MaxMediation",
        "storeURL": "https://store.test"}]}]})j");
    boot();
    MaxMediation& ads = comp<MaxMediation>("/Ads");
    ads.moreFunURL = "javascript:alert(1)";  // the content check refuses it; set at run time it is refused when opened
    ads.RateUs();
    ads.MoreFun();
    // RateUs and MoreFun were both called, yet one address is recorded: a refused one leaves a log
    // line and does not count as opened.
    ASSERT_EQ(eng().openedAddresses().size(), 1u);
    EXPECT_EQ(eng().openedAddresses()[0], "https://store.test/store/apps/details?id=games.test.app_1");
    EXPECT_NE(logLineWith("Refused to open \"javascript:alert(1)\""), "");
}

// The id is placed straight after "id=" in the store address, where "a&b=c" would read as the id
// "a" followed by a second parameter b. Boot therefore stops with a content error.
TEST_F(AdsDevice, ApplicationIdWithOtherCharactersIsRefused) {
    scene("Main", "[]");
    write("build.json", R"({"scenes": ["Main"], "applicationId": "a&b=c"})");
    EXPECT_THROW(boot(), ContentError);
}

TEST_F(AdsDevice, OnlyWebAddressesAreOpenedAndEachIsOneArgumentWithoutShell) {
    scene("Main", "[]");
    const auto out = dir / "opened.txt";
    const auto script = dir / "browser.sh";
    write("browser.sh", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + out.string() + "'\n");
    ::chmod(script.c_str(), 0755);
    Engine::Options o;
    o.browserCommand = script.string();
    start(o).boot();

    const std::string tricky = "https://x.test/a?b=1&c=$(touch " + (dir / "pwned").string() + ");d`id` e";
    EXPECT_FALSE(eng().openAddress(tricky)) << "a blank is not part of an address";
    // The same address with its blank written as %20 and the tail after the second blank left off;
    // now it is accepted, with $, brackets, semicolon and backquotes still inside.
    const std::string quoted = "https://x.test/a?b=1&c=$(touch%20" + (dir / "pwned").string() + ");d`id`";
    EXPECT_TRUE(eng().openAddress(quoted));
    // The scheme is matched without regard to case, and the address is handed on with its capitals
    // unchanged.
    EXPECT_TRUE(eng().openAddress("HTTP://Example.test"));
    // These cover an empty text, other schemes, a missing host, a leading dash, which a command
    // could take for an option, and a line break at the end.
    for (const char* bad : {"", "ftp://x.test", "file:///etc/passwd", "http://", "https:///path", "-http://x.test",
                            "javascript:alert(1)", "http://x.test/\n"}) {
        EXPECT_FALSE(eng().openAddress(bad)) << bad;
    }
    EXPECT_EQ(eng().openedAddresses().size(), 2u);

    // The browser runs on its own; wait for both to have written their line.
    std::string text;
    // Waits at most 500 times 20 ms, about ten seconds, and leaves as soon as two lines are there.
    // The file is opened afresh on each pass to pick up what was added since.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(out);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (std::count(text.begin(), text.end(), '\n') >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Characters outside the URI set reach the browser percent-encoded.
    const std::string encoded = "https://x.test/a?b=1&c=$(touch%20" + (dir / "pwned").string() + ");d%60id%60";
    // The backquotes turn into %60, while the %20 already present is kept and not encoded a second
    // time. Searching the text instead of comparing it whole allows the two browsers to finish in
    // either order.
    EXPECT_NE(text.find("1|" + encoded + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1|HTTP://Example.test\n"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

// ---- the house-ad network ----

class AdsNetwork : public EngineTest {
protected:
    // An object whose callbacks the tests register on.
    Probe& owner() {
        // Boots the engine as well, so a test calls this first, before it sets up the SDK or steps
        // frames. The callbacks are registered under this component.
        scene("Main", R"([{"name": "Owner", "components": [{"type": "TestProbe"}]}])");
        boot();
        return comp<Probe>("/Owner");
    }
};

TEST_F(AdsNetwork, LoadsAnswerAfterTheLatencyAndShownAdsAreUsedUp) {
    Probe& me = owner();
    AdsSdk& sdk = AdsSdk::get();
    HouseNetworkSettings s;
    // Half a second is 30 frames at 60 a second: after 29 the ad is not ready yet, and one more
    // frame makes it so.
    s.loadLatency = 0.5;
    sdk.configure(s);
    sdk.setSdkKey("key");
    sdk.initialize();
    std::vector<std::string> seen;
    // Registering after initialize() is still in time, because the report comes with a later
    // frame.
    sdk.initialized.add(me, [&] { seen.push_back("init"); });
    sdk.interstitial.loaded.add(me, [&](const std::string&, const AdInfo&) { seen.push_back("loaded"); });
    sdk.interstitial.displayFailed.add(me, [&](const std::string&, const AdError& e, const AdInfo&) {
        seen.push_back("failed " + std::to_string(e.code));
    });
    sdk.interstitial.revenuePaid.add(me, [&](const std::string& id, const AdInfo& i) {
        seen.push_back("paid " + id + " " + i.networkName + " " + std::to_string(i.revenue));
    });
    EXPECT_FALSE(sdk.isInitialized()) << "initialising reports later, not inside the call";
    frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"init"}));

    sdk.loadInterstitial("inter");
    frames(29);
    EXPECT_FALSE(sdk.isInterstitialReady("inter"));
    frames(1);
    EXPECT_TRUE(sdk.isInterstitialReady("inter"));
    sdk.showInterstitial("inter");
    EXPECT_EQ(sdk.fullScreenOnScreen(), AdFormat::Interstitial);
    EXPECT_FALSE(sdk.isInterstitialReady("inter"));
    sdk.showInterstitial("inter");  // nothing loaded, and another ad is on screen
    // The four entries are init, loaded, paid and failed. Showing the ad reports its revenue
    // within the call, and the second show fails at once with a code of its own instead of waiting
    // for a load.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], "paid inter House 0.006000");
    EXPECT_EQ(seen[3], "failed -23");
    // The first call closes the ad and says so; the second finds nothing on screen and returns
    // false.
    EXPECT_TRUE(sdk.closeOnScreen());
    EXPECT_FALSE(sdk.closeOnScreen());
}

TEST_F(AdsNetwork, BannerWithoutFillTriesAgainByItselfAndPaysWhenItAppears) {
    Probe& me = owner();
    AdsSdk& sdk = AdsSdk::get();
    // Set before the banner is created, so its first load is bound to fail and the later
    // appearance can only come from the view's own retry.
    sdk.setFill(AdFill::Offline);
    sdk.setSdkKey("key");
    sdk.initialize();
    frames(1);
    int paid = 0;
    sdk.banner.revenuePaid.add(me, [&](const std::string&, const AdInfo&) { ++paid; });
    sdk.createBanner("banner", BannerPosition::BottomCenter);
    sdk.showBanner("banner");
    frames(60);
    EXPECT_FALSE(sdk.viewOnScreen(AdFormat::Banner));
    sdk.setFill(AdFill::Fill);
    // One second has passed offline, so this ends 10 s after creation. The failure came a little
    // later than creation, which puts the retry just beyond this point and within the next 60
    // frames.
    frames(9 * 60);
    EXPECT_FALSE(sdk.viewOnScreen(AdFormat::Banner)) << "the view retries 10 s after its failure";
    frames(60);
    EXPECT_TRUE(sdk.viewOnScreen(AdFormat::Banner));
    EXPECT_EQ(paid, 1);
    sdk.showBanner("banner");  // already on screen: no second impression
    // Hiding takes the banner off the screen, so showing it again is a new appearance and brings
    // the second payment.
    sdk.hideBanner("banner");
    sdk.showBanner("banner");
    EXPECT_EQ(paid, 2);
}

// The steps are those of the tests above without setSdkKey. The call returns normally, and the
// refusal is seen in the log and in isInitialized().
TEST_F(AdsNetwork, WithoutAKeyNothingStarts) {
    owner();
    AdsSdk::get().initialize();
    frames(2);
    EXPECT_FALSE(AdsSdk::get().isInitialized());
    EXPECT_NE(logLineWith("no SDK key"), "");
}

// ---- the ad service on the shipped content ----

class AdsService : public ::testing::Test {
protected:
    // Shared by the runs within one test, so files written by one run can be looked at after it
    // ends.
    test::TempDir dir;
};

TEST_F(AdsService, RetriesEveryThreeSecondsWithoutNetwork) {
    test::GameRun run(dir.path);
    // Comes before start so that the very first loads fail too and the retry timer begins with
    // them.
    AdsSdk::get().setFill(AdFill::Offline);
    run.start("MainMenu");
    run.frames(2);  // initialised, first loads answered
    const int first = AdsSdk::get().loadRequests(AdFormat::Rewarded);
    EXPECT_EQ(first, 1);
    run.seconds(9);
    // Nine seconds at one retry every 3 s add three requests to the first, making 4. Interstitials
    // keep the same pace.
    EXPECT_EQ(AdsSdk::get().loadRequests(AdFormat::Rewarded), first + 3);
    EXPECT_EQ(AdsSdk::get().loadRequests(AdFormat::Interstitial), first + 3);
    EXPECT_FALSE(MaxMediation::Instance()->isRewardedAvailable());
}

TEST_F(AdsService, KeyAndUnitIdsNeverReachTheLog) {
    test::GameRun run(dir.path);
    run.start("MainMenu");
    run.frames(2);
    MaxMediation& ads = *MaxMediation::Instance();
    // Pausing, resuming and finishing a rewarded video make the service do more than start up, so
    // the lines logged on those paths are searched as well.
    run.engine->setApplicationPaused(true);
    run.engine->setApplicationPaused(false);
    RewardedManager::Instance()->ShowRewarded(0);
    AdsSdk::get().finishOnScreen();
    run.seconds(1);
    // The key has to be set for the search below to mean anything, so the test stops here if it is
    // not.
    ASSERT_FALSE(ads.maxSdkKey.empty());
    for (const std::string* secret : {&ads.maxSdkKey, &ads.BannerID, &ads.InterstitialID, &ads.RewardedID,
                                      &ads.RectangleID, &ads.AppOpenID})
        for (auto& line : run.engine->log().lines()) EXPECT_EQ(line.find(*secret), std::string::npos) << line;
}

TEST_F(AdsService, AnalyticsCollectsOnlyWhenItsPrerequisitesAreThere) {
    {
        test::GameRun run(dir.path);
        // Has to be set between creating the run and starting it, since the status is acted on
        // during start-up.
        Analytics::get().setDependencyStatus(2);
        run.start("MainMenu");
        run.frames(3);
        EXPECT_EQ(countLines(*run.engine, "Could not resolve all analytics dependencies: 2"), 1);
        EXPECT_FALSE(Analytics::get().collectionEnabled());
    }
    // Checked after the block has ended the first run, so a file written only at shutdown would be
    // noticed too.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "analytics.jsonl"));
    {
        test::GameRun run(dir.path);
        run.start("MainMenu");
        run.frames(3);
        EXPECT_TRUE(Analytics::get().collectionEnabled());
        MaxMediation::Instance()->ShowBanner();
    }
    std::ifstream in(dir.path / "analytics.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find(R"("event":"ad_impression")"), std::string::npos) << line;
    // The fields are matched as one stretch of text, so their order and spacing count as well as
    // their values.
    EXPECT_NE(line.find(R"("ad_platform":"Backhoe House Ads","ad_source":"Backhoe House","ad_unit_name":"house-banner-main","ad_format":"banner","value":0.0005,"currency":"USD")"),
              std::string::npos)
        << line;
}

}  // namespace
