// The drop place that takes an item off the forks, and the marker that follows an open chain link.
#include "tasks/chain_marker.h"
#include "tasks/fork_drop_place.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

using bh::Vec3;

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

TEST_F(TaskTest, ChainMarkerHangsOverTheFirstOpenLinkAndHidesAfterTheLast) {
    level(R"(
      {"name": "A", "position": [0, 0, 0], "components": [{"type": "BoxVolume", "isTrigger": true}]},
      {"name": "B", "position": [5, 0, 0], "components": [{"type": "BoxVolume", "isTrigger": true, "enabled": false}]},
      {"name": "Marker", "components": [{"type": "ChainMarker", "links": ["/A", "/B"], "height": 3}],
       "children": [{"name": "Arrow"}]})");
    frames(1);
    EXPECT_NEAR(glm::length(object("/Marker").transform().position() - Vec3(0, 3, 0)), 0, 1e-4);
    // A done, B open: the marker moves on.
    object("/A").getComponent<bh::BoxVolume>()->setEnabled(false);
    object("/B").getComponent<bh::BoxVolume>()->setEnabled(true);
    frames(1);
    EXPECT_NEAR(glm::length(object("/Marker").transform().position() - Vec3(5, 3, 0)), 0, 1e-4);
    EXPECT_TRUE(active("/Marker/Arrow"));
    // Nothing open (or the link switched off): the arrow hides, and comes back with an open link.
    object("/B").setActive(false);
    frames(1);
    EXPECT_FALSE(active("/Marker/Arrow"));
    object("/B").setActive(true);
    frames(1);
    EXPECT_TRUE(active("/Marker/Arrow"));
}

}  // namespace
}  // namespace bhtest
