// The walking follower on the shipped Worker prefab in a real physics world: when it follows, how
// fast it walks and turns, its arrival for good, its clips and its log lines.
#include <cmath>
#include <string>

#include "engine_test_support.h"
#include "vehicle/player_follower.h"

namespace bhtest {
namespace {

using bh::PlayerFollower;
using bh::Vec3;

/// A floor, a target and the Worker prefab standing at the origin facing +z; the target starts at
/// `target`, `fields` overrides the follower's settings.
class FollowerTest : public EngineTest {
protected:
    void load(const Vec3& target, const std::string& fields = "", float workerY = 0.9f) {
        shipped("prefabs/Worker.json");
        for (const char* clip : {"animations/worker_idle.json", "animations/worker_walk.json"}) shipped(clip);
        const std::string at = "[" + std::to_string(target.x) + ", " + std::to_string(target.y) + ", " +
                               std::to_string(target.z) + "]";
        scene("Yard", R"([{"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [200, 1, 200]}]},
                          {"name": "Target", "position": )" + at + R"(},
                          {"prefab": "Worker", "position": [0, )" + std::to_string(workerY) + R"(, 0],
                           "overrides": [{"path": "", "set": {"PlayerFollower": {"targetPlayer": "/Target")" + fields + "}}}]}]");
        boot();
    }
    PlayerFollower& follower() { return comp<PlayerFollower>("/Worker"); }
    bh::AnimationPlayer& anim() { return comp<bh::AnimationPlayer>("/Worker"); }
    Vec3 worker() { return object("/Worker").transform().position(); }
    float distance() { return glm::length(object("/Target").transform().position() - worker()); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            const uint64_t before = eng().physicsSteps();
            while (eng().physicsSteps() == before) frames(1);
        }
    }
    /// The log lines written since `from`.
    std::vector<std::string> linesSince(size_t from) {
        const auto& l = eng().log().lines();
        return std::vector<std::string>(l.begin() + static_cast<std::ptrdiff_t>(std::min(from, l.size())), l.end());
    }
    int count(const std::string& line, size_t from = 0) {
        const auto l = linesSince(from);
        return static_cast<int>(std::count(l.begin(), l.end(), line));
    }
    bool playing(const char* clip) {
        return anim().isPlaying() && anim().playingClip() && anim().playingClip()->path() == clip;
    }
};

struct RangeCase {
    const char* name;
    float start;   // distance of the target ahead
    bool walks;    // it moves at all within a second
    bool arrived;  // it has arrived after that second
};

class FollowerRangeTest : public FollowerTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FollowerRangeTest, FollowsOnlyWithinRangeAndBeyondThreeThenArrives) {
    const RangeCase& c = GetParam();
    load(Vec3(0, 0.9f, c.start));
    steps(50);
    EXPECT_EQ(worker().z > 0.5f, c.walks) << worker().z;
    EXPECT_EQ(follower().arrived(), c.arrived);
    EXPECT_EQ(count("InSide Outer IF") > 0, c.walks);
    if (c.arrived) {
        EXPECT_LE(distance(), 3.0f);
        EXPECT_TRUE(playing("animations/worker_idle.json"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowerRangeTest,
    ::testing::Values(RangeCase{"BeyondTheRangeStandsStill", 25, false, false},
                      RangeCase{"JustWithinTheRangeWalksAllTheWay", 19.9f, true, true},
                      RangeCase{"FourAwayWalksTheLastUnit", 4, true, true},
                      RangeCase{"ThreeOrLessArrivesAtOnce", 2.9f, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowerTest, WaitsBeyondTheRangeUntilTheTargetComesWithin) {
    load(Vec3(0, 0.9f, 25));
    steps(25);
    EXPECT_NEAR(worker().z, 0, 0.01f);
    EXPECT_TRUE(playing("animations/worker_idle.json"));
    EXPECT_EQ(anim().wrapMode, bh::WrapMode::Loop);
    object("/Target").transform().setPosition(Vec3(0, 0.9f, 15));
    steps(5);
    EXPECT_GT(worker().z, 2);
    EXPECT_TRUE(playing("animations/worker_walk.json"));
    EXPECT_EQ(anim().wrapMode, bh::WrapMode::Once);
}

TEST_F(FollowerTest, OnceArrivedItNeverFollowsAgain) {
    load(Vec3(0, 0.9f, 4));
    steps(10);
    ASSERT_TRUE(follower().arrived());
    const Vec3 stood = worker();
    object("/Target").transform().setPosition(Vec3(0, 0.9f, 12));  // well within the range
    const size_t mark = eng().log().lines().size();
    steps(50);
    EXPECT_LT(glm::length(worker() - stood), 0.01f);
    EXPECT_EQ(count("InSide Outer IF", mark), 0);
    EXPECT_EQ(count("Distance: 8", mark) + count("Distance: 12", mark), 0);  // it logs the true distance
    EXPECT_TRUE(follower().arrived());
}

struct SpeedCase {
    float maxForwardSpeed;
    float perStep;  // 10 x speed units per second, over 0.02 s
};

class FollowerSpeedTest : public FollowerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(FollowerSpeedTest, WalksTenTimesItsSpeedFactorOnTheGround) {
    const SpeedCase& c = GetParam();
    load(Vec3(0, 0.9f, 19), R"(, "maxForwardSpeed": )" + std::to_string(c.maxForwardSpeed));
    steps(4);  // standing on the floor now
    ASSERT_TRUE(object("/Worker").getComponent<bh::CharacterMover>()->isGrounded());
    const Vec3 from = worker();
    steps(5);
    EXPECT_NEAR(worker().z - from.z, 5 * c.perStep, 0.02f);
    EXPECT_NEAR(worker().x, 0, 1e-3f);
    EXPECT_NEAR(follower().velocity().z, c.perStep / 0.02f, 1e-3f);
    EXPECT_NEAR(follower().velocity().y, -20 * 0.02f, 1e-4f);  // a grounded step's share of gravity
}

INSTANTIATE_TEST_SUITE_P(Speeds, FollowerSpeedTest,
                         ::testing::Values(SpeedCase{6, 1.2f}, SpeedCase{2, 0.4f}, SpeedCase{0.5f, 0.1f}));

TEST_F(FollowerTest, TurnsTowardsTheTargetAboutTheVerticalOnly) {
    load(Vec3(10, 6, 0));  // to the right and high above
    steps(1);
    // A fifth of the way from facing +z to facing +x (0.02 s x 10), and no pitch towards the height.
    const Vec3 e = object("/Worker").transform().euler();
    EXPECT_NEAR(e.y, 18, 0.01f);
    EXPECT_NEAR(std::fmod(e.x + 180, 360) - 180, 0, 1e-3f);
    EXPECT_NEAR(std::fmod(e.z + 180, 360) - 180, 0, 1e-3f);
}

TEST_F(FollowerTest, FallsUnderItsGravityWhileFollowingInTheAir) {
    load(Vec3(0, 10.9f, 10), "", 10.9f);
    steps(5);
    EXPECT_NEAR(follower().velocity().y, -5 * 20 * 0.02f, 1e-4f);
    EXPECT_NEAR(follower().velocity().z, 0, 1e-6f);  // never on the ground: no walking velocity
    EXPECT_EQ(count("Inside Inner IF"), 0);
    EXPECT_LT(worker().y, 10.9f);
}

TEST_F(FollowerTest, LogsTheDistanceAndItsDecisionsEachStep) {
    load(Vec3(0, 0.9f, 10));
    size_t mark = eng().log().lines().size();
    steps(1);  // not yet on the ground: no walking velocity
    EXPECT_EQ(linesSince(mark), (std::vector<std::string>{"Distance: 10", "InSide Outer IF"}));

    steps(3);  // standing on the floor now
    ASSERT_TRUE(object("/Worker").getComponent<bh::CharacterMover>()->isGrounded());
    mark = eng().log().lines().size();
    steps(1);
    const auto lines = linesSince(mark);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0].rfind("Distance: ", 0), 0u);
    EXPECT_NEAR(std::stof(lines[0].substr(10)), distance() + 1.2f, 1e-3f);  // measured before the step's walk
    EXPECT_EQ(lines[1], "InSide Outer IF");
    EXPECT_EQ(lines[2], "Inside Inner IF");

    object("/Target").transform().setPosition(worker() + Vec3(0, 0, 30));  // out of range
    mark = eng().log().lines().size();
    steps(1);
    const auto beyond = linesSince(mark);
    ASSERT_EQ(beyond.size(), 1u);
    ASSERT_EQ(beyond[0].rfind("Distance: ", 0), 0u);
    EXPECT_NEAR(std::stof(beyond[0].substr(10)), 30, 1e-4f);
}

TEST_F(FollowerTest, TheWalkSwingsTheLegs) {
    load(Vec3(0, 0.9f, 15));
    const bh::Quat rest = object("/Worker/LegL").transform().localRotation();
    steps(8);
    EXPECT_TRUE(playing("animations/worker_walk.json"));
    const bh::Quat now = object("/Worker/LegL").transform().localRotation();
    EXPECT_LT(std::fabs(glm::dot(glm::normalize(rest), glm::normalize(now))), 0.999f);  // turned away from rest
}

}  // namespace
}  // namespace bhtest
