// The mechanisms with the shipped tractor and truck: the tagged parts of the real vehicles reach the
// mechanisms through the physics world as the levels will use them.
#include "tasks/carry_place.h"
#include "tasks/coins.h"
#include "platform/settings_store.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

using bh::Vec3;

class ShippedVehicleTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        shipVehicles();
    }
    /// A yard with the tractor at the origin facing +Z, a truck 14 m ahead of it across its way, and
    /// `objects`.
    void yard(const std::string& objects) {
        level(R"(
          {"name": "Ground", "tag": "Terrain", "components": [{"type": "BoxVolume", "size": [200, 1, 200], "center": [0, -0.5, 0]}]},
          {"prefab": "Tractor", "name": "Tractor", "position": [0, 0.05, 0]},
          {"prefab": "Truck", "name": "Truck", "position": [0, 0.05, 14], "rotation": [0, 90, 0]},
        )" + objects);
        seconds(1);  // the vehicles settle on their wheels
    }
    /// The first object below `root` tagged `tag` (the fixture's own parts carry the tags too).
    static bh::SceneObject* taggedBelow(bh::SceneObject& root, const std::string& tag) {
        if (root.tag() == tag) return &root;
        for (size_t i = 0; i < root.childCount(); ++i)
            if (bh::SceneObject* o = taggedBelow(*root.child(i), tag)) return o;
        return nullptr;
    }
    bh::SceneObject& forks() { return *taggedBelow(object("/Tractor"), "Lifter"); }
};

TEST_F(ShippedVehicleTest, TheForksCarryABlockIntoTheTrucksBed) {
    yard(R"({"name": "Block", "position": [0, -20, 8], "components": [{"type": "BlockDetection",
               "Lposition": [0, 0.4, 0], "Tposition": [0, 0.2, 0]}, {"type": "BoxVolume", "isTrigger": true, "size": [0.8, 0.8, 0.8]}],
             "children": [{"name": "Marker"}]})");
    auto& block = comp<bh::BlockDetection>("/Block");
    // The block where the forks are: the "Lifter" volume takes it.
    block.transform().setPosition(forks().transform().position());
    frames(3);
    ASSERT_TRUE(block.isPicked);
    EXPECT_EQ(block.object().parent(), &forks());
    seconds(1.1);
    // The tractor set beside the truck with the forks over its bed: the "TruckPoint" takes it.
    bh::SceneObject& bed = *taggedBelow(object("/Truck"), "TruckPoint");
    // The forks raised above the bed's side, and the tractor set so that they reach over the bed.
    eng().input().setAxis("Lifter", 1);
    framesUntil([&] { return forks().transform().position().y > 1.1f; }, 5);
    eng().input().setAxis("Lifter", 0);
    const Vec3 offset = bed.transform().position() - block.transform().position();
    auto& tractor = object("/Tractor");
    tractor.transform().setPosition(tractor.transform().position() + Vec3(offset.x, 0, offset.z));
    framesUntil([&] { return block.object().parent() == &bed; }, 1);
    EXPECT_EQ(block.object().parent(), &bed);
    EXPECT_NEAR(secondsToComplete(), 3, 0.1);
}

TEST_F(ShippedVehicleTest, TheTractorCollectsACoinItDrivesThrough) {
    yard(R"({"name": "Coin", "tag": "Coins", "position": [0, 1, 30], "components": [{"type": "BoxVolume", "isTrigger": true, "size": [1.2, 1.2, 1.2]}]})");
    const int before = eng().store().getInt("coins");
    object("/Coin").transform().setPosition(object("/Tractor").transform().position() + Vec3(0, 1.2f, 0));
    frames(3);
    EXPECT_FALSE(active("/Coin"));
    EXPECT_EQ(eng().store().getInt("coins"), before + 10);
    EXPECT_TRUE(active("/Tractor/CoinSparkle"));
}

}  // namespace
}  // namespace bhtest
