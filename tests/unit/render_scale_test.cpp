// The automatic resolution's choice from measured scene times, and the entries of the frame
// statistics benchmark's list.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/scene_renderer.h"
#include "platform/display/window_play.h"

namespace {

// Feeds one decision's worth of equal samples.
int decide(bh::RenderScaleChooser& c, double ms) {
    // The chooser decides once per kSamples measurements, so the last call returns the new scale.
    // This holds only if no samples are pending from before, and so the tests call it on whole
    // rounds.
    int scale = c.scale();
    for (int i = 0; i < bh::RenderScaleChooser::kSamples; ++i) scale = c.addSample(ms);
    return scale;
}

// One chooser goes through the whole sequence, so each expected scale depends on the steps before
// it: 100, 50, 50, 60, 60, 55 and finally 100. Inserting or moving a line changes what the later
// ones should expect.
TEST(RenderScaleChooser, LowersWhenSlowRisesWhenFastAndStaysInRange) {
    const double budget = bh::RenderScaleChooser::kBudgetMs;
    bh::RenderScaleChooser c;
    EXPECT_EQ(c.scale(), 100);
    EXPECT_EQ(decide(c, budget * 0.8), 100) << "within the budget: kept";
    EXPECT_EQ(decide(c, budget * 4), 50) << "four times over: half the resolution (a quarter of the pixels)";
    EXPECT_EQ(decide(c, budget * 1.5), 50) << "faster than before the lowering, still over: never below 50";
    // Even at 0.3 of the budget a decision raises the scale by 10 only, from 50 to 60, and does
    // not jump back to 100.
    EXPECT_EQ(decide(c, budget * 0.3), 60);
    EXPECT_EQ(decide(c, budget * 0.7), 60) << "between half the budget and the budget: kept";
    EXPECT_EQ(decide(c, budget * 1.05), 55) << "just over: at least one step down";
    // A time of 0 ms must be accepted as well. Ten decisions are more than enough to climb from
    // 55, so the rest press against the upper limit.
    for (int i = 0; i < 10; ++i) decide(c, 0);
    EXPECT_EQ(c.scale(), 100) << "never above 100";

    bh::RenderScaleChooser d;
    for (int i = 0; i + 1 < bh::RenderScaleChooser::kSamples; ++i) EXPECT_EQ(d.addSample(budget * 10), 100);
    EXPECT_LT(d.addSample(budget * 10), 100) << "one decision per kSamples measurements";
}

// Where the cost does not go with the pixels, a lower resolution only blurs the picture.
TEST(RenderScaleChooser, UndoesALoweringThatDoesNotPay) {
    const double budget = bh::RenderScaleChooser::kBudgetMs;
    bh::RenderScaleChooser c;
    EXPECT_EQ(decide(c, budget * 2), bh::RenderScaleChooser::kFirstLowering);
    // From 2 to 1.95 budgets is a gain of 2.5 percent, too little for the blur, so the lowering is
    // undone and 100 becomes the floor. The next decision at 2 budgets would lower again if that
    // floor were not remembered.
    EXPECT_EQ(decide(c, budget * 1.95), 100) << "hardly faster lowered: back to 100";
    EXPECT_EQ(decide(c, budget * 2), 100) << "and not lowered again";
    EXPECT_EQ(decide(c, budget * 0.3), 100);
}

// A floor set in a cheap view does not hold the resolution up once the view costs much more.
TEST(RenderScaleChooser, ForgetsTheFloorWhenTheViewGetsDearer) {
    const double budget = bh::RenderScaleChooser::kBudgetMs;
    bh::RenderScaleChooser c;
    EXPECT_EQ(decide(c, budget * 1.1), bh::RenderScaleChooser::kFirstLowering) << "from 100, a step that pays for the upscale";
    EXPECT_EQ(decide(c, budget * 1.1), 100) << "no faster: back to 100";
    EXPECT_EQ(decide(c, budget * 1.2), 100) << "a little dearer: the floor holds";
    // The time lies 20 percent beyond kFloorForgetGrowth times the cost at which the floor was
    // set, whereas 1.2 against 1.1 budgets was only about 9 percent dearer.
    EXPECT_LT(decide(c, budget * 1.1 * bh::RenderScaleChooser::kFloorForgetGrowth * 1.2), 100)
        << "much dearer: the floor is forgotten and the resolution lowered";

    // Without a change, the floor is tried again after kFloorKeep decisions.
    bh::RenderScaleChooser d;
    // The first decision lowers and the second undoes it, which sets the floor. Exactly kFloorKeep
    // decisions then hold 100, and the one after them lowers.
    decide(d, budget * 1.1);
    EXPECT_EQ(decide(d, budget * 1.1), 100);
    for (int i = 0; i < bh::RenderScaleChooser::kFloorKeep; ++i) EXPECT_EQ(decide(d, budget * 1.1), 100) << i;
    EXPECT_LT(decide(d, budget * 1.1), 100) << "an old floor: lowered again";
}

TEST(FrameStatsEntry, SceneOrSceneAndLevel) {
    struct Case {
        const char* text;
        bool ok;
        const char* scene;
        int level;
    };
    // Level 0 is the result for an entry without a colon, so a written :0 is refused, as are a
    // missing, negative, non-numeric or far too large level and an empty scene name.
    for (const Case& c : std::vector<Case>{{"TestYard", true, "TestYard", 0},
                                           {"GamePlay:1", true, "GamePlay", 1},
                                           {"GamePlay:20", true, "GamePlay", 20},
                                           {"GamePlay:0", false, "", 0},
                                           {"GamePlay:", false, "", 0},
                                           {"GamePlay:x", false, "", 0},
                                           {"GamePlay:-3", false, "", 0},
                                           {"GamePlay:99999", false, "", 0},
                                           {":3", false, "", 0},
                                           {"", false, "", 0}}) {
        SCOPED_TRACE(c.text);
        const auto e = bh::parseFrameStatsEntry(c.text);
        ASSERT_EQ(e.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(e->scene, c.scene);
        EXPECT_EQ(e->level, c.level);
    }
}

}  // namespace
