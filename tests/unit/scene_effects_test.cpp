// Scene effects in game time: the water's ripples move with the game clock and stand still while
// the game is paused; two planes sharing the material move it at the same rate, not twice as fast.
#include "tasks_fixture.h"
#include "vehicle/vehicle_effects.h"

namespace bhtest {
namespace {

using bh::Vec2;

class SceneEffectsTest : public TaskTest {};

TEST_F(SceneEffectsTest, RipplesFollowTheGameClockAndHoldWhilePaused) {
    shipped("materials/water.json");
    shipped("textures/water.png");
    level(R"(
      {"name": "Pond", "components": [{"type": "MeshRenderer", "shape": "Plane", "material": "materials/water.json"},
                                      {"type": "TextureScroll", "speed": [0.1, 0.05]}]},
      {"name": "River", "components": [{"type": "MeshRenderer", "shape": "Plane", "material": "materials/water.json"},
                                       {"type": "TextureScroll", "speed": [0.1, 0.05]}]})");
    auto& water = *comp<bh::MeshRenderer>("/Pond").material;
    const double t0 = eng().time();
    seconds(2);
    const Vec2 moved = water.mainTextureOffset;
    const double t1 = eng().time();
    EXPECT_NEAR(moved.x, 0.1 * t1, 1e-4) << "one rate for both planes";
    EXPECT_NEAR(moved.y, 0.05 * t1, 1e-4);
    EXPECT_GT(moved.x, 0.1 * (t0 + 1.5));

    eng().setTimeScale(0);
    seconds(2);
    EXPECT_EQ(water.mainTextureOffset.x, moved.x) << "paused: the ripples stand still";
    EXPECT_EQ(water.mainTextureOffset.y, moved.y);
}

}  // namespace
}  // namespace bhtest
