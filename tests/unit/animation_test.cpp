// Animation clips (the content file, sampling between keys) and the single-clip player: wrap modes,
// what play does to a clip already playing, child paths and game time.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine_test_support.h"

namespace bhtest {
namespace {

using bh::AnimationClip;
using bh::AnimationPlayer;
using bh::Vec3;
using bh::WrapMode;

// Drives animation clips from their JSON text to the pose of an object. The fixture writes small
// clips into a temporary content folder and builds a scene with one player; the tests then step
// frames at 60 a second and compare transforms, so 30 frames stand for half a second of clip. Clip
// loading and key sampling are also tested directly, without a player. This helper gives the angle
// between two rotations, for comparing them by how far apart they are and not by their components.
float degreesBetween(const bh::Quat& a, const bh::Quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // push the dot product just above 1, where acos would give NaN, hence the cap.
    const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
    // The dot product is the cosine of half the angle: 0.7071 gives 45 degrees, doubled to 90.
    return 2 * std::acos(d) * 180.0f / 3.14159265f;
}

class AnimationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Follows the base set-up, which prepares the folder, and comes before the writes, which
        // need the subfolder to exist.
        std::filesystem::create_directories(dir / "animations");
        // Slides its object from x 0 to x 1 over one second.
        write("animations/slide.json", R"({"length": 1, "tracks": [{"path": "", "position": [[0, 0, 0, 0], [1, 1, 0, 0]]}]})");
        // Rises from y 0 to y 4 over two seconds, so half way is y 2. It differs from slide in
        // axis and length, which lets a test tell which clip is playing.
        write("animations/raise.json", R"({"length": 2, "tracks": [{"path": "", "position": [[0, 0, 0, 0], [2, 0, 4, 0]]}]})");
    }
    /// One object with a player of `fields`, run to its first frame.
    AnimationPlayer& player(const std::string& fields, const std::string& children = "[]") {
        // The fields are pasted right after the type, so they have to begin with a comma; the
        // children are a complete JSON array.
        scene("Main", R"([{"name": "Thing", "components": [{"type": "AnimationPlayer")" + fields +
                          R"(}], "children": )" + children + "}]");
        boot();
        return comp<AnimationPlayer>("/Thing");
    }
    Vec3 at() { return object("/Thing").transform().localPosition(); }
    std::shared_ptr<AnimationClip> clip(const std::string& path) { return eng().assets().load<AnimationClip>(path); }
};

// ---- the clip file ----

TEST_F(AnimationTest, BrokenClipsNameTheFileAndTheEntry) {
    // The message is only the beginning of the expected text, so an entry can leave out details
    // such as the JSON parser's own wording.
    struct Case {
        const char* json;
        const char* message;
    };
    // Indexes in the messages count from 0: tracks[0].rotation[1] is the second key of the first
    // track, whose time of 1.5 lies beyond the clip's length of 1.
    const Case cases[] = {
        {R"({"tracks": []})", "animations/bad.json: a clip needs a \"length\""},
        {R"({"length": 0})", "animations/bad.json: length: expected a length above 0 seconds, found 0"},
        {R"({"length": 1, "speed": 2})", "animations/bad.json: unknown key \"speed\""},
        {R"({"length": 1, "tracks": [{"path": "A", "colour": []}]})", "animations/bad.json: tracks[0]: unknown key \"colour\""},
        {R"({"length": 1, "tracks": [{"position": [[0, 1, 2]]}]})",
         "animations/bad.json: tracks[0].position[0]: expected [time, x, y, z], found [0,1,2]"},
        {R"({"length": 1, "tracks": [{"rotation": [[0, 0, 0, 0], [1.5, 0, 90, 0]]}]})",
         "animations/bad.json: tracks[0].rotation[1]: expected a time from 0 to the clip's length 1.0, found 1.5"},
        {R"({"length": 1, "tracks": [{"scale": [[0.5, 1, 1, 1], [0.5, 2, 2, 2]]}]})",
         "animations/bad.json: tracks[0].scale[1]: expected times in increasing order, found 0.5 after 0.5"},
        {R"({"length": 1, "tracks": [{"path": "Leg"}, {"path": "Leg"}]})",
         "animations/bad.json: tracks[1].path: the path \"Leg\" has a track already"},
        {R"({"length": 1, "tracks": [{"position": [[0, "a", 0, 0]]}]})",
         "animations/bad.json: tracks[0].position[0]: expected a number, found \"a\""},
        {R"({"length": 1, )", "content/animations/bad.json:1: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        write("animations/bad.json", c.json);
        bh::Assets fresh(dir);  // nothing cached from the previous case
        try {
            fresh.load<AnimationClip>("animations/bad.json");
            // Reached only when the load throws nothing. It marks the test as failed and lets the
            // remaining cases run.
            ADD_FAILURE() << "loaded";
        } catch (const bh::ContentError& e) {
            EXPECT_EQ(e.message().rfind(c.message, 0), 0u) << e.message();
        }
    }
}

// The scene is empty, so neither the broken clip nor the prefab is used by it; the check has to
// find both by going through the files. It returns a list, so one fault does not hide the other.
TEST_F(AnimationTest, TheContentCheckReadsEveryClipFileAndThePrefabsThatUseThem) {
    write("animations/broken.json", R"({"length": -1})");
    prefab("Figure", R"({"name": "Figure", "components": [{"type": "AnimationPlayer", "clip": "animations/missing.json"}]})");
    scene("Main", "[]");
    bh::Assets assets(dir);
    bh::Content content(dir, assets);
    const auto errors = content.checkAll();
    auto has = [&](const std::string& part) {
        return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("animations/broken.json: length: expected a length above 0 seconds")) << ::testing::PrintToString(errors);
    EXPECT_TRUE(has("no animation file \"animations/missing.json\"")) << ::testing::PrintToString(errors);
    EXPECT_FALSE(has("slide.json"));
}

TEST(AnimationSample, HoldsOutsideTheKeysAndInterpolatesBetween) {
    // The keys start at 0.5, so time 0 lies before the first one and takes its value. Time 1 is
    // half way between 0.5 and 1.5 and gives half of (2, -4, 6).
    const std::vector<AnimationClip::VecKey> keys = {{0.5f, Vec3(0, 0, 0)}, {1.5f, Vec3(2, -4, 6)}};
    expectVec3Near(AnimationClip::sample(keys, 0), Vec3(0, 0, 0), 1e-6f);
    expectVec3Near(AnimationClip::sample(keys, 1), Vec3(1, -2, 3), 1e-6f);
    expectVec3Near(AnimationClip::sample(keys, 1.5f), Vec3(2, -4, 6), 1e-6f);
    expectVec3Near(AnimationClip::sample(keys, 9), Vec3(2, -4, 6), 1e-6f);
    // From 350 to 10 degrees of yaw the shorter way: through 0, not through 180.
    const std::vector<AnimationClip::RotKey> turn = {{0, bh::quatFromEuler(Vec3(0, 350, 0))},
                                                     {1, bh::quatFromEuler(Vec3(0, 10, 0))}};
    EXPECT_LT(degreesBetween(AnimationClip::sample(turn, 0.5f), bh::Quat(1, 0, 0, 0)), 0.01f);
    // The short way from 350 to 10 is 20 degrees, and a quarter of it is 5, which gives 355.
    EXPECT_LT(degreesBetween(AnimationClip::sample(turn, 0.25f), bh::quatFromEuler(Vec3(0, 355, 0))), 0.01f);
}

// ---- the player ----

struct WrapCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    WrapMode mode;
    int frames;  // at 60 a second
    float x;
    bool playing;
};

class AnimationWrapTest : public AnimationTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(AnimationWrapTest, TheEndOfTheClipIsWhatTheWrapModeSays) {
    const WrapCase& c = GetParam();
    AnimationPlayer& p = player(R"(, "clip": "animations/slide.json", "playOnStart": true)");
    // The clip is already playing by now, so the mode is read while playing and not fixed at the
    // start.
    p.wrapMode = c.mode;
    frames(c.frames);
    EXPECT_NEAR(at().x, c.x, 1e-3f);
    EXPECT_EQ(p.isPlaying(), c.playing);
}

// At 60 frames a second, 75 frames are 1.25 s: Once stops at 1, Loop is at 0.25 of its second
// turn, and PingPong is on its way back at 0.75. After 135 frames, 2.25 s, PingPong has finished a
// full there and back of 2 s and is at 0.25 again. The 2415 frames make 40.25 s, which shows that
// many turns add no visible drift.
INSTANTIATE_TEST_SUITE_P(
    Modes, AnimationWrapTest,
    ::testing::Values(WrapCase{"HalfWay", WrapMode::Once, 30, 0.5f, true},
                      WrapCase{"OnceStopsOnTheLastPose", WrapMode::Once, 75, 1, false},
                      WrapCase{"LoopStartsOver", WrapMode::Loop, 75, 0.25f, true},
                      WrapCase{"LoopAfterManyTurns", WrapMode::Loop, 60 * 40 + 15, 0.25f, true},
                      WrapCase{"PingPongComesBack", WrapMode::PingPong, 75, 0.75f, true},
                      WrapCase{"PingPongGoesOutAgain", WrapMode::PingPong, 135, 0.25f, true},
                      WrapCase{"ClampForeverHoldsTheEndAndPlays", WrapMode::ClampForever, 300, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationTest, PlayGoesOnWithTheClipPlayingAndRestartsAnother) {
    AnimationPlayer& p = player(R"(, "clip": "animations/slide.json", "wrapMode": "Once")");
    EXPECT_FALSE(p.isPlaying());  // no play on start
    EXPECT_NEAR(at().x, 0, 1e-6f);
    p.play();
    frames(30);
    p.play();  // the same clip: no restart
    frames(15);
    // 30 and 15 frames add up to 0.75 s. A restart by the second play would have left x at 0.25.
    EXPECT_NEAR(at().x, 0.75f, 1e-3f);

    p.clip = clip("animations/raise.json");
    p.play();  // another clip: from its start, first pose at once
    EXPECT_NEAR(p.time(), 0, 1e-6f);
    EXPECT_EQ(p.playingClip(), p.clip.get());
    frames(60);
    // One second into the two-second clip gives y 2. The x left over from slide is overwritten
    // with 0.
    expectVec3Near(at(), Vec3(0, 2, 0), 1e-3f);  // a position track sets the whole position

    // With the 60 frames before, this makes 2.5 s, past the clip's 2 s, and the Once mode set at
    // the start still applies.
    frames(90);  // ended
    EXPECT_FALSE(p.isPlaying());
    p.play();  // an ended clip starts again
    EXPECT_TRUE(p.isPlaying());
    EXPECT_NEAR(at().y, 0, 1e-6f);

    // Stopped right after the restart, so y stays at 0 where 30 more frames of playing would have
    // raised it to 1.
    p.stop();
    frames(30);
    EXPECT_NEAR(at().y, 0, 1e-6f);
    p.clip.reset();
    p.play();  // nothing to play
    EXPECT_FALSE(p.isPlaying());
}

TEST_F(AnimationTest, PlaysInGameTime) {
    AnimationPlayer& p = player(R"(, "clip": "animations/slide.json", "playOnStart": true)");
    frames(30);
    eng().setTimeScale(0);
    frames(60);
    EXPECT_NEAR(at().x, 0.5f, 1e-3f);
    eng().setTimeScale(0.5f);
    frames(30);
    // Half a second at full speed, nothing while the scale is 0, then 30 frames at half speed for
    // another 0.25 s.
    EXPECT_NEAR(at().x, 0.75f, 1e-3f);
    EXPECT_TRUE(p.isPlaying());
}

TEST_F(AnimationTest, TracksMoveChildrenByPathAndAMissingOneIsReportedOnce) {
    write("animations/limbs.json", R"({"length": 1, "tracks": [
        {"path": "Arm/Hand", "rotation": [[0, 0, 0, 0], [1, 90, 0, 0]], "scale": [[0, 1, 1, 1], [1, 3, 3, 3]]},
        {"path": "Tail", "position": [[0, 0, 0, 0], [1, 5, 5, 5]]},
        {"path": "Arm/Finger", "position": [[0, 0, 0, 0]]}]})");
    AnimationPlayer& p = player(R"(, "clip": "animations/limbs.json", "wrapMode": "Loop", "playOnStart": true)",
                                R"([{"name": "Arm", "position": [1, 2, 3], "children": [{"name": "Hand"}]}])");
    frames(30);
    bh::Transform& hand = object("/Thing/Arm/Hand").transform();
    // Half a second is half the clip: 45 of 90 degrees, and a scale midway between 1 and 3.
    EXPECT_LT(degreesBetween(hand.localRotation(), bh::quatFromEuler(Vec3(45, 0, 0))), 0.1f);
    expectVec3Near(hand.localScale(), Vec3(2, 2, 2), 1e-2f);
    expectVec3Near(object("/Thing/Arm").transform().localPosition(), Vec3(1, 2, 3), 1e-6f);  // not animated
    expectVec3Near(at(), Vec3(0, 0, 0), 1e-6f);  // "Arm/Finger" must not fall back onto an ancestor

    // Playing slide in between makes the limbs clip start anew, which would bring a second report
    // if the player did not remember what it had reported.
    p.stop();
    p.clip = clip("animations/slide.json");
    p.play();
    p.clip = clip("animations/limbs.json");
    p.play();
    int lines = 0;
    for (auto& l : eng().log().lines()) lines += l.find("AnimationPlayer on /Thing") != std::string::npos;
    // One line each for "Tail" and "Arm/Finger", although the clip was started twice.
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(logLineWith("\"Tail\""), "AnimationPlayer on /Thing: clip animations/limbs.json animates \"Tail\", which is not below it");
    // A path that leads nowhere is reported and passed over; it does not surface as an error, and
    // the other tracks go on playing.
    EXPECT_EQ(logLineWith("Error in"), "");
}

}  // namespace
}  // namespace bhtest
