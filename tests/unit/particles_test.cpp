// Particle systems: emission in game time, a paused game frozen, bursts on showing, the cap, and
// the game's own random numbers left alone.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/engine.h"

namespace bhtest {
namespace {

class ParticlesTest : public EngineTest {
protected:
    bh::ParticleSystem& smoke(const std::string& fields) {
        scene("Main", R"([{"name": "Pipe", "position": [1, 2, 3], "components": [{"type": "ParticleSystem")" + fields +
                          "}]}]");
        boot();
        return comp<bh::ParticleSystem>("/Pipe");
    }
};

TEST_F(ParticlesTest, EmitsAtItsRateInGameTimeAndRisesFromItsObject) {
    auto& ps = smoke(R"(, "rate": 30, "lifetime": 10, "speed": 2, "spread": 0)");
    frames(60);  // one second
    EXPECT_NEAR(ps.particles().front().position.y, 4, 0.1);  // the first, a second old, 2 m up
    EXPECT_NEAR(static_cast<double>(ps.particles().size()), 30, 1);
    for (const auto& p : ps.particles()) {
        EXPECT_NEAR(p.position.x, 1, 1e-4);
        EXPECT_GE(p.position.y, 2);
        EXPECT_NEAR(p.velocity.y, 2, 1e-4);
    }
    // Each lives its lifetime: with a short one only the last moments' stay.
    ps.lifetime = 0.5f;
    frames(60);
    EXPECT_NEAR(static_cast<double>(ps.particles().size()), 15, 1);
}

TEST_F(ParticlesTest, APausedGameFreezesThem) {
    auto& ps = smoke(R"(, "rate": 20, "lifetime": 5, "speed": 1, "gravity": [0, -3, 0])");
    frames(30);
    const auto before = ps.particles();
    eng().setTimeScale(0);
    frames(120);
    ASSERT_EQ(ps.particles().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(ps.particles()[i].position, before[i].position);
        EXPECT_EQ(ps.particles()[i].age, before[i].age);
    }
    eng().setTimeScale(1);
    frames(1);
    EXPECT_NE(ps.particles().front().position, before.front().position);
}

TEST_F(ParticlesTest, BurstOnShowingCappedAndClearedOnHiding) {
    auto& ps = smoke(R"(, "emitting": false, "burst": 50, "maxParticles": 20, "lifetime": 3)");
    EXPECT_EQ(ps.particles().size(), 20u);  // the burst on becoming active, held to the cap
    frames(30);
    EXPECT_EQ(ps.particles().size(), 20u);  // not emitting: no more come
    object("/Pipe").setActive(false);
    EXPECT_TRUE(ps.particles().empty());
    object("/Pipe").setActive(true);
    EXPECT_EQ(ps.particles().size(), 20u);
    // Emitting beyond the cap: the oldest make way.
    ps.emitting = true;
    ps.rate = 600;
    frames(10);
    EXPECT_EQ(ps.particles().size(), 20u);
    EXPECT_LT(ps.particles().front().age, 10.0f / 60);
}

TEST_F(ParticlesTest, LeavesTheGamesRandomNumbersAlone) {
    auto& ps = smoke(R"(, "rate": 50, "spread": 1)");
    bh::Random untouched = eng().random();  // nothing else in the scene draws from it
    frames(30);
    EXPECT_FALSE(ps.particles().empty());
    EXPECT_EQ(eng().random().value(), untouched.value());
}

TEST_F(ParticlesTest, SizeAndColourGoFromStartToEndOverALife) {
    auto& ps = smoke(R"(, "lifetime": 2, "startSize": 0.2, "endSize": 1.2, "startColor": [1, 1, 1, 1],
        "endColor": [0, 0, 0, 0])");
    bh::ParticleSystem::Particle p;
    p.age = 1;
    EXPECT_FLOAT_EQ(ps.sizeAt(p), 0.7f);
    EXPECT_FLOAT_EQ(ps.colorAt(p).a, 0.5f);
    p.age = 5;  // past its end (the last frame of its life)
    EXPECT_FLOAT_EQ(ps.sizeAt(p), 1.2f);
}

}  // namespace
}  // namespace bhtest
