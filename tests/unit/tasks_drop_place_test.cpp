// The drop place that takes an item off the forks and brings up the next item of the job.
#include "tasks/fork_drop_place.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

class DropPlaceTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        level(R"(
          {"name": "Place", "position": [0, 0, 0],
           "components": [{"type": "ForkDropPlace", "lifterChild": 2, "Placed": "/Deck", "Next": "/NextItem"},
                          {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}],
           "children": [{"name": "Glow"}]},
          {"name": "Last", "position": [10, 0, 0],
           "components": [{"type": "ForkDropPlace", "lifterChild": 3, "Placed": "/Plate", "isLast": true, "completeDelay": 2},
                          {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}]},
          {"name": "Deck", "active": false, "position": [0, 0.5, 4]},
          {"name": "Plate", "active": false, "position": [10, 0, 4]},
          {"name": "NextItem", "active": false})");
    }
};

TEST_F(DropPlaceTest, EmptyForksPassThroughLoadedForksSetTheItemDownOnce) {
    // Forks without the item: nothing happens.
    touch("/Forks", 0, 0, 0);
    EXPECT_FALSE(active("/Deck"));
    EXPECT_TRUE(active("/Place/Glow"));
    away("/Forks");
    // Carrying the bridge part: it leaves the forks and settles into its place; the next item shows.
    object("/Forks/Lifter/Bridge").setActive(true);
    touch("/Forks", 0, 0, 0);
    EXPECT_FALSE(active("/Forks/Lifter/Bridge"));
    EXPECT_TRUE(active("/Deck"));
    EXPECT_TRUE(active("/NextItem"));
    EXPECT_FALSE(active("/Place/Glow"));
    seconds(1.1);
    EXPECT_NEAR(object("/Deck").transform().localPosition().y, 0.5f, 0.01f);
    // A second load through the same place stays on the forks; this place never ends the level.
    away("/Forks");
    object("/Forks/Lifter/Bridge").setActive(true);
    touch("/Forks", 0, 0, 0);
    EXPECT_TRUE(active("/Forks/Lifter/Bridge"));
    seconds(3);
    EXPECT_FALSE(completed());
}

TEST_F(DropPlaceTest, TheLastPlaceCompletesAfterItsDelay) {
    object("/Forks/Lifter/Plate").setActive(true);
    touch("/Forks", 10, 0, 0);
    EXPECT_TRUE(active("/Plate"));
    EXPECT_NEAR(secondsToComplete(), 2, 0.06);
}

}  // namespace
}  // namespace bhtest
