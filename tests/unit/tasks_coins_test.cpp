// Coins and timed objects: coins collected by driving through them, the flying coin icon and the
// timed removal, all in game time.
#include <climits>

#include "app/preferences.h"
#include "platform/settings_store.h"
#include "tasks/coins.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

using bh::Vec3;

// In seconds: at 60 frames a second this is 3.6 frames, so a timing may be up to three frames off
// and still pass.
constexpr float kTol = 0.06f;

class CoinsTest : public TaskTest {
protected:
    // Other has the same trigger volume as the coins but no Coins tag, so a pickup there would
    // show that the tag is ignored. The effect starts inactive so that a pickup can be seen to
    // turn it on.
    void coins() {
        level(R"(
          {"name": "Rewards", "components": [{"type": "RewardedManager", "cashText": "/Rewards/Cash"}],
           "children": [{"name": "Cash", "components": [{"type": "Text", "text": "0"}]}]},
          {"name": "Van", "position": [50, -50, 0], "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false},
              {"type": "BoxVolume"}, {"type": "CoinsCollect", "colletParticle": "/Sparkle"}]},
          {"name": "Sparkle", "active": false, "components": [{"type": "AudioSource"}, {"type": "SoundOnShow"}]},
          {"name": "CoinA", "tag": "Coins", "position": [0, 0, 0], "components": [{"type": "BoxVolume", "isTrigger": true}]},
          {"name": "CoinB", "tag": "Coins", "position": [5, 0, 0], "components": [{"type": "BoxVolume", "isTrigger": true}]},
          {"name": "Other", "position": [10, 0, 0], "components": [{"type": "BoxVolume", "isTrigger": true}]})");
    }
    std::string cashText() { return comp<bh::Text>("/Rewards/Cash").text; }
};

// Frames a and b mark the two pickups, about 30 frames apart. The return of each coin is measured
// from its own mark, so a single timer shared by both would miss one of the two checks.
TEST_F(CoinsTest, TwoCoinsWithinTheEffectTimeEachComeBackOnTheirOwnClock) {
    coins();
    enter("/Van", 10, 0, 0);  // not a coin
    EXPECT_EQ(bh::Preferences::Instance().Cash(), 0);
    enter("/Van", 0, 0, 0);
    const uint64_t a = eng().frameCount();
    EXPECT_FALSE(active("/CoinA"));
    EXPECT_TRUE(active("/Sparkle"));
    EXPECT_EQ(bh::Preferences::Instance().Cash(), 10);
    EXPECT_EQ(cashText(), "10");
    seconds(0.5);
    enter("/Van", 5, 0, 0);
    const uint64_t b = eng().frameCount();
    EXPECT_EQ(bh::Preferences::Instance().Cash(), 20);
    EXPECT_EQ(eng().store().getInt("coins"), 20);  // saved at once
    EXPECT_EQ(cashText(), "20");
    EXPECT_EQ(comp<bh::AudioSource>("/Sparkle").playCount(), 1);  // the effect was already on
    // The van leaves the row of coins; otherwise it would still stand on CoinB when that coin
    // returns and could collect it at once.
    place("/Van", 200, -50, 0);
    framesUntil([this] { return !active("/Sparkle"); }, 3);
    // This is only about 1 s after the second pickup, so the second coin does not prolong the
    // effect.
    EXPECT_NEAR((eng().frameCount() - a) / 60.0, 1.5, kTol);  // the first pickup's routine turns it off
    framesUntil([this] { return active("/CoinA"); }, 20);
    EXPECT_NEAR((eng().frameCount() - a) / 60.0, 16.5, kTol);
    EXPECT_FALSE(active("/CoinB"));
    framesUntil([this] { return active("/CoinB"); }, 2);
    EXPECT_NEAR((eng().frameCount() - b) / 60.0, 16.5, kTol);
    // A coin that is back can be collected again.
    enter("/Van", 0, 0, 0);
    EXPECT_EQ(bh::Preferences::Instance().Cash(), 30);
    EXPECT_EQ(comp<bh::AudioSource>("/Sparkle").playCount(), 2);
}

TEST_F(CoinsTest, PausedGameHoldsTheCoinsReturnAndTheBalanceStopsAtTheTop) {
    coins();
    // A coin is worth 10, so a plain sum would be INT_MAX + 5 and overflow; the balance has to
    // stop at INT_MAX instead.
    bh::Preferences::Instance().setCash(INT_MAX - 5);
    enter("/Van", 0, 0, 0);
    EXPECT_EQ(bh::Preferences::Instance().Cash(), INT_MAX);
    EXPECT_EQ(cashText(), std::to_string(INT_MAX));
    place("/Van", 200, -50, 0);
    eng().setTimeScale(0);
    // Nearly twice the 16.5 s return time, so a timer running in real time would have brought the
    // coin back by now.
    seconds(30);
    EXPECT_FALSE(active("/CoinA"));
    EXPECT_TRUE(active("/Sparkle"));
    eng().setTimeScale(1);
    seconds(16.6);
    EXPECT_TRUE(active("/CoinA"));
}

// The icon hides for DelayTime, flies at `speed` without overshooting, plays its sound 1 s after it
// shows, punches on arrival and hides 1 s later.
TEST_F(TaskTest, CoinIconFliesToItsTargetAndVanishes) {
    struct Case {
        float targetX;
        double arrival;  // seconds from creation
        bool onScreen;   // icon and target are interface rectangles
    };
    // Arrival is the delay plus distance over speed: 0.5 + 3 / 2 = 2 s. With the target at 0 there
    // is no distance left, so the icon arrives as soon as it shows.
    for (Case c : {Case{3, 0.5 + 1.5, false}, Case{0, 0.5, false}, Case{3, 0.5 + 1.5, true}}) {
        SCOPED_TRACE(std::to_string(c.targetX) + (c.onScreen ? " on screen" : ""));
        const std::string x = std::to_string(c.targetX);
        // On screen, the target's scene position (50, 50, 50) is a decoy: an icon that followed it
        // instead of anchoredPosition would miss the expected arrival.
        level(c.onScreen ? R"(
          {"name": "Icon", "components": [{"type": "UiRect"}, {"type": "Image"}, {"type": "AudioSource"},
              {"type": "CoinsMove", "target": "/Target", "speed": 2, "DelayTime": 0.5}]},
          {"name": "Target", "position": [50, 50, 50], "components": [{"type": "UiRect", "anchoredPosition": [)" + x + R"(, 0]}]})"
                         : R"(
          {"name": "Icon", "position": [0, 0, 0], "components": [{"type": "Image"}, {"type": "AudioSource"},
              {"type": "CoinsMove", "target": "/Target", "speed": 2, "DelayTime": 0.5}]},
          {"name": "Target", "position": [)" + x + R"(, 0, 0]})");
        const auto iconX = [&] {
            return c.onScreen ? comp<bh::UiRect>("/Icon").anchoredPosition.x : comp<bh::CoinsMove>("/Icon").transform().position().x;
        };
        auto& icon = comp<bh::CoinsMove>("/Icon");
        auto& image = comp<bh::Image>("/Icon");
        EXPECT_FALSE(image.enabled());
        // The moment of each step, in seconds from creation.
        double shown = -1, arrived = -1, sound = -1, hidden = -1;
        float lastX = 0;
        for (int f = 1; f <= 4 * kFps; ++f) {
            frames(1);
            const double t = f / 60.0;
            if (shown < 0 && image.enabled()) shown = t;
            // The steps are separate ifs because several can fall on one frame: with the target at
            // 0 the icon shows and arrives together. lastX is read before arrived is set, so it
            // ends as the position on the arrival frame.
            if (shown >= 0 && arrived < 0) {
                EXPECT_LE(iconX(), c.targetX + 1e-5f);  // never past the target
                lastX = iconX();
                if (!icon.check) arrived = t;
            }
            if (sound < 0 && comp<bh::AudioSource>("/Icon").playCount() > 0) sound = t;
            if (arrived >= 0 && hidden < 0 && !image.enabled()) hidden = t;
        }
        EXPECT_NEAR(shown, 0.5, kTol);
        EXPECT_NEAR(arrived, c.arrival, kTol);
        EXPECT_NEAR(lastX, c.targetX, 1e-5f);
        EXPECT_NEAR(sound, 1.5, kTol);
        EXPECT_NEAR(hidden, c.arrival + 1, kTol);
        expectVec3Near(icon.transform().localScale(), Vec3(1, 1, 1), 1e-4f);
        // Gives the next case a fresh engine. SetUp has to follow, since the test framework runs
        // TearDown once more when the test ends.
        TearDown();
        SetUp();
    }
}

// The game time adds up to 2 + 2.9 = 4.9 s at the last check that still finds the object and 5.1 s
// at the one that does not; the 10 paused seconds must not count.
TEST_F(TaskTest, TimedRemovalWaitsFiveSecondsOfGameTime) {
    level(R"({"name": "Smoke", "components": [{"type": "ObjectDestroy"}]})");
    seconds(2);
    eng().setTimeScale(0);
    seconds(10);
    EXPECT_NE(eng().rootNamed("Smoke"), nullptr);
    eng().setTimeScale(1);
    seconds(2.9);
    EXPECT_NE(eng().rootNamed("Smoke"), nullptr);
    seconds(0.2);
    EXPECT_EQ(eng().rootNamed("Smoke"), nullptr);
}

}  // namespace
}  // namespace bhtest
