// Tweens: eased values of the local transform over game time, loops, kills, completions, and the
// TweenAnimation component in code and from content.
#include <cmath>
#include <optional>
#include <stdexcept>

#include "engine_test_support.h"
#include "platform/tween.h"

namespace bhtest {
namespace {

using bh::Ease;
using bh::LoopType;
using bh::TweenKind;
using bh::Vec3;
namespace tweens = bh::tweens;

// Slack for values sampled during a run, where eased floats carry rounding. Ends of runs are
// mostly compared with EXPECT_EQ instead, since a finished tween has to land on its target without
// any error.
constexpr float kNear = 1e-4f;

/// Degrees between two rotations.
float degreesBetween(const bh::Quat& a, const bh::Quat& b) {
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped. The cap at 1 matters because rounding can push the dot of two equal rotations
    // slightly above 1, and acos would then return NaN.
    const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
    // The dot product is the cosine of half the angle between the rotations, hence the doubling.
    // For rotations 90 degrees apart it is 0.7071, acos gives 0.7854, doubled 1.5708, which is 90
    // degrees.
    return 2 * std::acos(d) * 180.0f / 3.14159265f;
}

/// The local rotation a transform holds after being set to these Euler angles.
bh::Quat rotationOf(const Vec3& euler) {
    // Converts through a real transform's own setter, so the result can be compared with
    // EXPECT_EQ: both sides have gone through the same conversion and rounding. Comparisons with a
    // tolerance use bh::quatFromEuler instead.
    bh::SceneObject o;
    o.transform().setLocalEuler(euler);
    return o.transform().localRotation();
}

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = kNear) { expectVec3Near(actual, expected, tolerance); }

/// One engine on a scene with an empty object and a probe; 60 frames are one second.
class TweenTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene("Main", R"([{"name": "Box"}, {"name": "Other"},
                          {"name": "Helper", "components": [{"type": "TestProbe", "label": "helper"}]}])");
        boot();
        // One frame passes before the test body, so frame counts in the tests start from an engine
        // that has already updated once.
        frames(1);
    }
    bh::SceneObject& box() { return object("/Box"); }
    bh::Transform& tf() { return box().transform(); }
    Probe& helper() { return comp<Probe>("/Helper"); }
};

// ---- values over time ----

struct KindCase {
    // Also becomes the suffix of the generated test name, so it must be unique in the suite and
    // made of characters googletest accepts in names.
    const char* name;
    TweenKind kind;
    std::optional<Ease> ease;  // unset: the default
    // Must stay below 60: the test expects the tween to be still active at this point and then
    // runs the remaining 60 - frames.
    int frames;                // frames into the 1-s tween at the check
    // For MoveY only target.y is passed to the tween; the other two components are there to show
    // that they have no effect.
    Vec3 start, target;
    Vec3 expected;  // value at the check (Euler degrees for Rotate)
    // Kept apart from target because the two differ for MoveY: a target of {99, 9, 99} from a
    // start of {5, 1, 7} ends at {5, 9, 7}.
    Vec3 end;       // value at the end
};

class TweenKindTest : public TweenTest, public ::testing::WithParamInterface<KindCase> {};

// Sets the start value, creates a one-second tween of the requested kind, then samples it three
// times: on the way with a tolerance, at frame 60 exactly, and five frames later to see that
// nothing moves it any more.
TEST_P(TweenKindTest, ReachesTheEasedValueOnTheWayAndExactlyTheTargetAtTheEnd) {
    const KindCase c = GetParam();
    bh::Tween t;
    switch (c.kind) {
        case TweenKind::Move:
            tf().setLocalPosition(c.start);
            t = tweens::moveLocal(box(), c.target, 1);
            break;
        case TweenKind::MoveY:
            tf().setLocalPosition(c.start);
            t = tweens::moveLocalY(box(), c.target.y, 1);
            break;
        case TweenKind::Scale:
            tf().setLocalScale(c.start);
            t = tweens::scaleLocal(box(), c.target, 1);
            break;
        case TweenKind::Rotate:
            tf().setLocalEuler(c.start);
            t = tweens::rotateLocal(box(), c.target, 1);
            break;
        // Keeps the switch complete over the kinds. FAIL() also returns from the test, so an empty
        // handle never reaches the checks below.
        case TweenKind::PunchScale: FAIL() << "punches have their own test";
    }
    // With no ease given the tween keeps its default. The case for it expects 2.5 halfway from 1
    // to 3, which is out-quad: 1 - 0.5 * 0.5 = 0.75 of the distance.
    if (c.ease) t.setEase(*c.ease);
    const auto check = [&](const Vec3& want, bool exact) {
        if (c.kind == TweenKind::Rotate) {
            // The exact check compares quaternion components, so a negated quaternion fails
            // although it shows the same rotation. The check on the way compares angles and
            // accepts either sign.
            if (exact) EXPECT_EQ(tf().localRotation(), rotationOf(want));
            else EXPECT_LT(degreesBetween(tf().localRotation(), bh::quatFromEuler(want)), 0.01f);
            return;
        }
        const Vec3 v = c.kind == TweenKind::Scale ? tf().localScale() : tf().localPosition();
        if (exact) EXPECT_EQ(v, want);
        else expectNear(v, want);
    };
    frames(c.frames);
    check(c.expected, false);
    EXPECT_TRUE(t.active());
    // Completes the 60 frames whatever the sample point was, so the last of them is the one in
    // which a one-second tween has to finish and turn inactive.
    frames(60 - c.frames);
    check(c.end, true);
    EXPECT_FALSE(t.active());
    frames(5);
    check(c.end, true);
}

// Expected values are start + (target - start) * ease(t) with t = frames / 60. In-out-quad at 15
// frames gives 2 * 0.25 * 0.25 = 0.125, so 1 of 8; at 45 frames 0.875, so 7 of 8. In-out-cubic at
// 15 frames gives 4 * 0.25^3 = 0.0625, so 1 of 16. Out-back exceeds 1 on the way, so its value may
// pass the target before settling on it.
INSTANTIATE_TEST_SUITE_P(
    TweenCases, TweenKindTest,
    ::testing::Values(
        // Start and target where start + (target - start) * 1 is not the target in float.
        KindCase{"MoveLinear", TweenKind::Move, Ease::Linear, 30, {0.7f, 1.3f, 0}, {0.1f, -0.1f, -6}, {0.4f, 0.6f, -3},
                 {0.1f, -0.1f, -6}},
        KindCase{"MoveDefaultIsOutQuad", TweenKind::Move, std::nullopt, 30, {1, 1, 1}, {3, 1, 1}, {2.5f, 1, 1}, {3, 1, 1}},
        KindCase{"MoveInQuad", TweenKind::Move, Ease::InQuad, 30, {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {4, 0, 0}},
        KindCase{"MoveInOutQuadQuarter", TweenKind::Move, Ease::InOutQuad, 15, {0, 0, 0}, {8, 0, 0}, {1, 0, 0}, {8, 0, 0}},
        KindCase{"MoveInOutQuadThreeQuarters", TweenKind::Move, Ease::InOutQuad, 45, {0, 0, 0}, {8, 0, 0}, {7, 0, 0}, {8, 0, 0}},
        KindCase{"MoveInCubic", TweenKind::Move, Ease::InCubic, 30, {0, 0, 0}, {8, 0, 0}, {1, 0, 0}, {8, 0, 0}},
        KindCase{"MoveOutCubic", TweenKind::Move, Ease::OutCubic, 30, {0, 0, 0}, {8, 0, 0}, {7, 0, 0}, {8, 0, 0}},
        KindCase{"MoveInOutCubicQuarter", TweenKind::Move, Ease::InOutCubic, 15, {0, 0, 0}, {16, 0, 0}, {1, 0, 0}, {16, 0, 0}},
        KindCase{"MoveInOutSineQuarter", TweenKind::Move, Ease::InOutSine, 15, {0, 0, 0}, {1, 0, 0}, {0.1464466f, 0, 0}, {1, 0, 0}},
        KindCase{"MoveOutBackOvershoots", TweenKind::Move, Ease::OutBack, 30, {0, 0, 0}, {1, 0, 0}, {1.0876975f, 0, 0}, {1, 0, 0}},
        KindCase{"MoveYLeavesXAndZ", TweenKind::MoveY, Ease::Linear, 30, {5, 1, 7}, {99, 9, 99}, {5, 5, 7}, {5, 9, 7}},
        KindCase{"ScaleInOutCubic", TweenKind::Scale, Ease::InOutCubic, 30, {1, 1, 1}, {3, 5, 1}, {2, 3, 1}, {3, 5, 1}},
        KindCase{"RotateLinear", TweenKind::Rotate, Ease::Linear, 30, {0, 0, 0}, {0, 90, 0}, {0, 45, 0}, {0, 90, 0}},
        KindCase{"RotateOutQuad", TweenKind::Rotate, Ease::OutQuad, 30, {10, 0, 0}, {50, 0, 0}, {40, 0, 0}, {50, 0, 0}}),
    [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

TEST_F(TweenTest, RotationTakesTheShortestWay) {
    // 350 -> 10 passes 0, not 180 (the start quaternion has w < 0, the target w > 0);
    // 0 -> 270 turns back by 90 degrees instead of forward by 270.
    auto& other = object("/Other");
    tf().setLocalEuler(Vec3(0, 350, 0));
    tweens::rotateLocal(box(), Vec3(0, 10, 0), 1).setEase(Ease::Linear);
    tweens::rotateLocal(other, Vec3(0, 270, 0), 1).setEase(Ease::Linear);
    // Largest angle from the identity seen in any frame. Checking the midpoint and the end alone
    // would not show a detour between them.
    float widest = 0, widestOther = 0;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        widest = std::max(widest, degreesBetween(tf().localRotation(), bh::Quat(1, 0, 0, 0)));
        widestOther = std::max(widestOther, degreesBetween(other.transform().localRotation(), bh::Quat(1, 0, 0, 0)));
        // Index 29 is the 30th frame, half a second in: the first rotation is at 0 degrees and the
        // second at -45, which is the same as 315.
        if (i == 29) {
            EXPECT_LT(degreesBetween(tf().localRotation(), bh::Quat(1, 0, 0, 0)), 0.01f);
            EXPECT_LT(degreesBetween(other.transform().localRotation(), bh::quatFromEuler(Vec3(0, 315, 0))), 0.01f);
        }
    }
    // Both ends of the first rotation lie 10 degrees from the identity, so the short way stays
    // within 10. The long way would pass 180, and so would the second rotation if it went forward
    // to 270.
    EXPECT_LT(widest, 10.01f);
    EXPECT_LT(widestOther, 90.01f);
    // Compared by component: interpolating the short way may work with a negated quaternion, but
    // the finished transform has to hold the target's own.
    EXPECT_EQ(tf().localRotation(), rotationOf(Vec3(0, 10, 0)));
    EXPECT_EQ(other.transform().localRotation(), rotationOf(Vec3(0, 270, 0)));
}

class TweenPunchTest : public TweenTest, public ::testing::WithParamInterface<float> {};

// Follows the scale frame by frame and records its extremes. Elasticity scales the swings below
// the start and leaves those above alone: the trough is 1.15 for elasticity 1, 1.575 for 0.5, and
// stays at 2 for 0, while the peak is 2.95 in the three cases.
TEST_P(TweenPunchTest, SwingsBothWaysByElasticityAndEndsOnTheStart) {
    const float elasticity = GetParam();
    tf().setLocalScale(Vec3(2, 2, 2));
    // 10 swings over 1 s: a swing every 6 frames, the first up to +strength, the second below.
    tweens::punchScale(box(), Vec3(1, 0.5f, 0), 1, 10, elasticity).setEase(Ease::InCubic);
    float lowest = 2, highest = 2;
    // Stops one frame before the end, so that the last frame can be checked separately for an
    // exact return to the start.
    for (int i = 0; i < 59; ++i) {
        frames(1);
        lowest = std::min(lowest, tf().localScale().x);
        highest = std::max(highest, tf().localScale().x);
        EXPECT_EQ(tf().localScale().z, 2.0f);
        // The strength is 0.5 on y against 1 on x, so the two axes swing in step with y at half
        // the offset. On z the strength is 0 and the start value has to survive unchanged.
        EXPECT_NEAR(tf().localScale().y - 2, (tf().localScale().x - 2) / 2, kNear);
    }
    // The decay is linear: the peak at 0.05 s is 0.95 of the strength, the trough at 0.15 s 0.85.
    EXPECT_NEAR(highest, 2.95f, 1e-3f) << "punches are not eased";
    EXPECT_NEAR(lowest, 2 - 0.85f * elasticity, 1e-3f);
    frames(1);
    EXPECT_EQ(tf().localScale(), Vec3(2, 2, 2));
    EXPECT_EQ(tweens::running(box()), 0);
}

INSTANTIATE_TEST_SUITE_P(TweenElasticity, TweenPunchTest, ::testing::Values(1.0f, 0.5f, 0.0f));

TEST_F(TweenTest, TweensOfOneObjectRunSideBySideAndTheLaterOneWritesLast) {
    box().setActive(false);  // inactive objects keep tweening
    tweens::moveLocal(box(), Vec3(4, 0, 0), 1).setEase(Ease::Linear);
    tweens::moveLocalY(box(), 2, 1).setEase(Ease::Linear);
    tweens::rotateLocal(box(), Vec3(0, 90, 0), 1).setEase(Ease::Linear);
    EXPECT_EQ(tweens::running(box()), 3);
    frames(30);
    expectNear(tf().localPosition(), Vec3(2, 1, 0));
    EXPECT_LT(degreesBetween(tf().localRotation(), bh::quatFromEuler(Vec3(0, 45, 0))), 0.01f);
    frames(30);
    // Both position tweens finish in this frame. The full move writes y = 0, then moveLocalY,
    // created after it, writes y = 2. Updating them in another order would leave y at 0.
    EXPECT_EQ(tf().localPosition(), Vec3(4, 2, 0));
    EXPECT_EQ(tf().localRotation(), rotationOf(Vec3(0, 90, 0)));
    EXPECT_EQ(tweens::running(box()), 0);
}

TEST_F(TweenTest, DelayWaitsInGameTimeAndTheStartIsTakenWhenItEnds) {
    tweens::moveLocal(box(), Vec3(1, 0, 0), 0.5f).setEase(Ease::Linear);
    // Starts where the first one left the object, not where it was when created.
    auto second = tweens::moveLocal(box(), Vec3(1, 2, 0), 0.5f).setEase(Ease::Linear).setDelay(0.5f);
    frames(15);
    expectNear(tf().localPosition(), Vec3(0.5f, 0, 0));
    frames(30);
    expectNear(tf().localPosition(), Vec3(1, 1, 0));
    frames(15);
    EXPECT_EQ(tf().localPosition(), Vec3(1, 2, 0));
    EXPECT_FALSE(second.active());
}

TEST_F(TweenTest, TimeScaleZeroFreezesTweensAndTheirDelays) {
    auto scale = tweens::scaleLocal(box(), Vec3(3, 3, 3), 1);
    frames(30);
    const Vec3 held = tf().localScale();
    // Created after half of the scale tween has run, so the freeze catches one tween in mid-run
    // and another still inside its delay.
    auto move = tweens::moveLocal(box(), Vec3(5, 0, 0), 1).setDelay(0.5f);
    eng().setTimeScale(0);
    frames(120);
    EXPECT_EQ(tf().localScale(), held);
    EXPECT_EQ(tf().localPosition(), Vec3(0, 0, 0));
    EXPECT_TRUE(scale.active() && move.active());
    eng().setTimeScale(1);
    // The 30-frame delay has one frame left here. The next frame also brings the scale tween to
    // its 60th frame of game time, so it finishes then; the 120 frozen frames count for neither.
    frames(29);
    EXPECT_EQ(tf().localPosition(), Vec3(0, 0, 0)) << "the delay was frozen too";
    frames(1);
    EXPECT_EQ(tf().localScale(), Vec3(3, 3, 3));
    frames(60);
    EXPECT_EQ(tf().localPosition(), Vec3(5, 0, 0));
}

// ---- ending ----

TEST_F(TweenTest, KillStopsWhereItIsOrJumpsToTheEndWithItsCompletion) {
    int moved = 0, scaled = 0, rest = 0;
    auto move = tweens::moveLocal(box(), Vec3(4, 0, 0), 1).setEase(Ease::Linear).onComplete([&] { ++moved; });
    frames(30);
    // Without an argument, kill leaves the object at its current value and drops the completion.
    move.kill();
    const Vec3 at = tf().localPosition();
    EXPECT_NEAR(at.x, 2, kNear);
    EXPECT_FALSE(move.active());
    frames(60);
    EXPECT_EQ(tf().localPosition(), at);
    EXPECT_EQ(moved, 0);

    auto scale = tweens::scaleLocal(box(), Vec3(3, 3, 3), 1).onComplete([&] { ++scaled; });
    frames(10);
    scale.kill(true);
    EXPECT_EQ(tf().localScale(), Vec3(3, 3, 3));
    EXPECT_EQ(scaled, 1);
    // The tween has already ended, so a second kill on the same handle must not run the completion
    // again.
    scale.kill(true);
    frames(60);
    EXPECT_EQ(scaled, 1);

    // Killing an object's tweens, one not yet updated, and an endless one (ends after its current run).
    tweens::rotateLocal(box(), Vec3(0, 90, 0), 1).onComplete([&] { ++rest; });
    tweens::moveLocal(box(), Vec3(7, 7, 7), 1).setLoops(-1).onComplete([&] { ++rest; });
    EXPECT_EQ(tweens::running(box()), 2);
    // Returns how many tweens it ended. Neither has been updated yet, so this also needs the start
    // values to be settled inside kill, and the endless tween to finish although it has no last
    // run.
    EXPECT_EQ(tweens::kill(box(), true), 2);
    EXPECT_EQ(rest, 2);
    EXPECT_EQ(tf().localPosition(), Vec3(7, 7, 7));
    EXPECT_EQ(tf().localRotation(), rotationOf(Vec3(0, 90, 0)));
    EXPECT_EQ(tweens::running(box()), 0);
    tweens::moveLocal(box(), Vec3(0, 0, 0), 1).onComplete([&] { ++rest; });
    // Plain kill on a tween that was never updated: the position stays at (7, 7, 7), its
    // completion does not run, and the next call finds nothing left to count.
    EXPECT_EQ(tweens::kill(box()), 1);
    EXPECT_EQ(tweens::kill(box()), 0);
    // Finishing means the end of the whole loop sequence, not of the current run. One yoyo run
    // would end on (1, 1, 1), two end back on the start.
    tweens::moveLocal(box(), Vec3(1, 1, 1), 1).setLoops(2, LoopType::Yoyo).kill(true);
    EXPECT_EQ(tf().localPosition(), Vec3(7, 7, 7)) << "two yoyo runs end where they started";
    frames(60);
    EXPECT_EQ(rest, 2);
    EXPECT_EQ(tf().localPosition(), Vec3(7, 7, 7));
}

TEST_F(TweenTest, ZeroSecondsIsAppliedAtTheNextUpdateWithItsCompletion) {
    int done = 0;
    tweens::moveLocal(box(), Vec3(1, 2, 3), 0).onComplete([&] { ++done; });
    EXPECT_EQ(tf().localPosition(), Vec3(0, 0, 0));
    frames(1);
    EXPECT_EQ(tf().localPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(done, 1);

    // Created during an update: applied at the end of that same frame.
    helper().hooks["onUpdate"] = [&](Probe& p) {
        p.hooks.erase("onUpdate");
        tweens::scaleLocal(box(), Vec3(4, 4, 4), 0).onComplete([&] { ++done; });
    };
    frames(1);
    // One frame is enough because tweens advance after the components' onUpdate; in the opposite
    // order the scale would be reached a frame later.
    EXPECT_EQ(tf().localScale(), Vec3(4, 4, 4));
    EXPECT_EQ(done, 2);
}

TEST_F(TweenTest, DestroyedTargetEndsQuietly) {
    int done = 0;
    auto& other = object("/Other");
    auto t = tweens::moveLocal(box(), Vec3(1, 0, 0), 1).onComplete([&] { ++done; });
    // Due in the first of the ten frames below, before anything is destroyed, so it accounts for
    // the single completion expected at the end.
    tweens::scaleLocal(other, Vec3(2, 2, 2), 0).onComplete([&] { ++done; });
    frames(10);
    // Counted before the destroys, so that any message about tweens with a lost target would show
    // up as an extra line.
    const size_t logLines = eng().log().lines().size();
    eng().destroy(box());
    t.kill(true);  // a doomed object gets no completion, also when asked for one
    // Requested in this frame: its tweens end without completion, even one due now.
    auto& child = eng().createObject("Child", &other);
    tweens::moveLocal(child, Vec3(1, 1, 1), 0).onComplete([&] { ++done; });
    // Takes the child along with its parent, so the child's zero-second tween is due in the very
    // frame its target goes away.
    eng().destroy(other);
    EXPECT_FALSE(t.active());
    frames(120);
    EXPECT_EQ(done, 1) << "only the 0-s tween updated before the destroys completed";
    EXPECT_EQ(eng().log().lines().size(), logLines);
}

// The second argument of onComplete names the component the callback belongs to. It decides two
// things: the type and path shown when the callback throws, and whether the callback still runs.
// The movement itself does not depend on it.
TEST_F(TweenTest, CompletionIsGuardedAndSkippedWhenItsOwnerIsGone) {
    int ran = 0;
    Probe& owner = helper();
    tweens::moveLocal(box(), Vec3(1, 0, 0), 0.1f).onComplete([&] { ++ran; }, &owner);
    tweens::moveLocal(box(), Vec3(1, 0, 0), 0.1f).onComplete([] { throw std::runtime_error("boom"); }, &owner);
    tweens::moveLocal(box(), Vec3(1, 0, 0), 0.1f).onComplete([] { throw std::runtime_error("bang"); });
    frames(10);
    // The three tweens end within the same ten frames, and the throwing completions must neither
    // stop the frame nor keep the others from running.
    EXPECT_EQ(ran, 1);
    EXPECT_NE(logLineWith("Error in TestProbe.tween completion on /Helper: boom"), "");
    EXPECT_NE(logLineWith("Error in tween completion: bang"), "");

    tweens::moveLocal(box(), Vec3(2, 0, 0), 0.1f).onComplete([&] { ++ran; }, &owner);
    eng().destroy(owner);
    frames(10);
    // Removing the owner drops the callback alone; the box is still there, so its tween carries on
    // to the target.
    EXPECT_EQ(tf().localPosition(), Vec3(2, 0, 0));
    EXPECT_EQ(ran, 1);

    // An owner whose object is being destroyed in the frame the tween ends counts as gone.
    auto& other = object("/Other");
    auto* late = other.addComponent<Probe>();
    tweens::moveLocal(box(), Vec3(3, 0, 0), 0).onComplete([&] { ++ran; }, late);
    eng().destroy(other);
    frames(1);
    EXPECT_EQ(ran, 1);
}

TEST_F(TweenTest, ChainsStartAndKillTweensFromACompletion) {
    tf().setLocalScale(Vec3(1, 1, 1));
    bh::Tween spin;
    auto grow = tweens::scaleLocal(box(), Vec3(3, 3, 3), 1).setEase(Ease::Linear);
    bh::Tween first = tweens::moveLocal(box(), Vec3(1, 0, 0), 0.25f);
    // Attached after the handle has been stored, because the callback uses `first` itself. It
    // captures locals by reference, so they must live until the chain has run.
    first.onComplete([&] {
        grow.kill();
        first.kill(true);  // already ending: nothing happens
        tweens::moveLocal(box(), Vec3(1, 1, 0), 0.25f).onComplete([&] {
            spin = tweens::rotateLocal(box(), Vec3(0, 90, 0), 0);
        });
    });
    frames(15);
    const Vec3 grown = tf().localScale();
    // The growth stops at 1 + 2 * 15 / 60 = 1.5. It was created before the move, so its 15th
    // update is already written when the move's completion kills it.
    EXPECT_NEAR(grown.x, 1.5f, kNear);
    EXPECT_FALSE(grow.active());
    frames(15);
    EXPECT_EQ(tf().localPosition(), Vec3(1, 1, 0));
    EXPECT_TRUE(spin.active()) << "created in a completion: its first update is in the next frame";
    frames(1);
    EXPECT_EQ(tf().localRotation(), rotationOf(Vec3(0, 90, 0)));
    EXPECT_EQ(tf().localScale(), grown);
}

// Runs three loop types side by side with different run lengths. Yoyo goes 0 to 2 and back in 60
// frames, incremental adds 1 to y every 15 frames up to 3, and the endless one starts again from
// scale 1 every 30 frames.
TEST_F(TweenTest, LoopsYoyoIncrementalAndForever) {
    auto& other = object("/Other");
    auto& third = eng().createObject("Third");
    int yoyoDone = 0, foreverDone = 0;
    auto yoyo = tweens::moveLocal(box(), Vec3(2, 0, 0), 0.5f).setEase(Ease::Linear).setLoops(2, LoopType::Yoyo);
    yoyo.onComplete([&] { ++yoyoDone; });
    tweens::moveLocalY(other, 1, 0.25f).setEase(Ease::Linear).setLoops(3, LoopType::Incremental);
    auto forever = tweens::scaleLocal(third, Vec3(3, 3, 3), 0.5f).setEase(Ease::Linear).setLoops(-1);
    forever.onComplete([&] { ++foreverDone; });
    frames(30);
    EXPECT_NEAR(tf().localPosition().x, 2, kNear);
    EXPECT_NEAR(other.transform().localPosition().y, 2, kNear);
    // The end of the first run is not a completion; the callback waits for the last one.
    EXPECT_EQ(yoyoDone, 0);
    frames(15);
    EXPECT_NEAR(tf().localPosition().x, 1, kNear);
    EXPECT_NEAR(other.transform().localPosition().y, 3, kNear);
    frames(15);
    EXPECT_EQ(tf().localPosition(), Vec3(0, 0, 0)) << "an even number of yoyo runs ends on the start";
    EXPECT_EQ(yoyoDone, 1);
    EXPECT_FALSE(yoyo.active());

    frames(555);  // 10.25 s: halfway into its 21st run
    EXPECT_TRUE(forever.active());
    // 615 frames have passed: 20 full runs take 600 and the remaining 15 are half a run, so the
    // scale is halfway from 1 to 3. The tolerance is wider because rounding builds up over that
    // many steps.
    EXPECT_NEAR(third.transform().localScale().x, 2, 1e-3f);
    // An endless tween does not complete by itself. Finishing it by hand lands on the end of the
    // current run and calls the completion once.
    forever.kill(true);
    EXPECT_EQ(third.transform().localScale(), Vec3(3, 3, 3));
    EXPECT_EQ(foreverDone, 1);
}

// ---- the handle outlives its engine ----

using TweenHandleTest = EngineTest;

TEST_F(TweenHandleTest, HandleIsInertOnceItsEngineIsGone) {
    scene("Main", R"([{"name": "Box"}])");
    int done = 0;
    // Declared outside the block, so that the handle survives the engine that ran its tween.
    bh::Tween t;
    {
        bh::Engine::Options o;
        o.contentDir = dir;
        bh::Engine first(o);
        first.boot();
        t = tweens::moveLocal(*first.rootNamed("Box"), Vec3(1, 0, 0), 1).onComplete([&] { ++done; });
        first.frame();
        EXPECT_TRUE(t.active());
    }
    // A second engine loads the same content with a Box of its own. The old handle must not take
    // hold of anything in it.
    boot();
    frames(1);
    EXPECT_FALSE(t.active());
    // Each call of the chain has to accept a dead handle and pass it on without effect, including
    // the completion that kill(true) would otherwise run.
    t.setEase(Ease::Linear).setDelay(1).setLoops(3).onComplete([&] { ++done; }).kill(true);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(tweens::running(object("/Box")), 0);
}

// ---- TweenAnimation ----

class TweenAnimationTest : public TweenTest {
protected:
    // Leaves the duration at the component's default, which the frame counts below take to be one
    // second. Linear easing makes the expected values plain fractions of the way. The fields are
    // set before play is requested.
    bh::TweenAnimation& animate(bh::SceneObject& o, TweenKind kind, const Vec3& to) {
        auto* a = o.addComponent<bh::TweenAnimation>();
        a->kind = kind;
        a->to = to;
        a->ease = Ease::Linear;
        return *a;
    }
};

TEST_F(TweenAnimationTest, PlayKillRestartAndRemoval) {
    auto& a = animate(box(), TweenKind::Move, Vec3(2, 0, 0));
    tf().setLocalPosition(Vec3(0, 5, 0));
    ASSERT_TRUE(eng().runOperation(a, "Play"));
    frames(30);
    expectNear(tf().localPosition(), Vec3(1, 2.5f, 0));
    eng().runOperation(a, "Play");  // already playing: carries on
    // A second tween on top of the first would give 2 here.
    EXPECT_EQ(tweens::running(box()), 1);

    eng().runOperation(a, "Kill");
    frames(10);
    expectNear(tf().localPosition(), Vec3(1, 2.5f, 0));
    EXPECT_FALSE(a.playing());
    // The next run starts from the first-played values, not from where the kill left it.
    eng().runOperation(a, "Play");
    // Checked without running a frame: Play puts the start values back at once, not at the next
    // update.
    EXPECT_EQ(tf().localPosition(), Vec3(0, 5, 0));
    frames(30);
    expectNear(tf().localPosition(), Vec3(1, 2.5f, 0));
    frames(30);
    EXPECT_EQ(tf().localPosition(), Vec3(2, 0, 0));
    EXPECT_FALSE(a.playing());
    eng().runOperation(a, "Restart");
    frames(15);
    // A quarter of the way from (0, 5, 0) to (2, 0, 0): x = 0.5 and y = 5 - 1.25 = 3.75.
    expectNear(tf().localPosition(), Vec3(0.5f, 3.75f, 0));
    eng().runOperation(a, "Restart");
    EXPECT_EQ(tf().localPosition(), Vec3(0, 5, 0));

    // A copy of the object does not share the running tween.
    auto& copy = eng().copy(box());
    // Destroying the copy has to leave the original's tween alone, which would fail if both
    // components held the same handle.
    eng().destroy(copy);
    frames(1);
    EXPECT_TRUE(a.playing());

    // Removing the component ends its tween while the object stays. The reference `a` must not be
    // used after this point.
    eng().destroy(a);
    frames(1);
    // Read after the frame that removes the component, so the comparison below starts from the
    // last value the tween could have written.
    const Vec3 at = tf().localPosition();
    EXPECT_EQ(tweens::running(box()), 0);
    frames(30);
    EXPECT_EQ(tf().localPosition(), at);
}

TEST_F(TweenAnimationTest, RelativeRunsDoNotAddUpAndBadKindsAreLogged) {
    tf().setLocalScale(Vec3(1, 2, 1));
    auto& a = animate(box(), TweenKind::Scale, Vec3(1, 1, 1));
    a.relative = true;
    a.duration = 0.5f;
    a.play();
    frames(30);
    // With `relative`, `to` is added to the start: (1, 2, 1) + (1, 1, 1). The second play begins
    // again from the first-played scale, so it ends on the same value and not on (3, 4, 3).
    EXPECT_EQ(tf().localScale(), Vec3(2, 3, 2));
    a.play();
    frames(30);
    EXPECT_EQ(tf().localScale(), Vec3(2, 3, 2));

    // A value outside the enum, as a cast can produce. Playing it must start nothing and leave a
    // log line naming the object and the number.
    auto& b = animate(object("/Other"), static_cast<TweenKind>(9), Vec3(1, 1, 1));
    b.play();
    frames(1);
    EXPECT_FALSE(b.playing());
    EXPECT_NE(logLineWith("TweenAnimation on /Other: unknown kind 9"), "");
}

class TweenAnimationContentTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const std::string button = R"({"name": "%N", "components": [{"type": "Button",
            "onClick": [{"target": "/Lamp", "type": "TweenAnimation", "op": "%N"}]}]})";
        auto named = [&](const std::string& n) {
            std::string b = button;
            // Replaces both uses of the placeholder, the button's name and its operation, which
            // makes them the same word. The search restarts from the beginning each time, so a
            // name that itself contained the placeholder would loop forever.
            for (size_t at; (at = b.find("%N")) != std::string::npos;) b.replace(at, 2, n);
            return b;
        };
        scene("Main", R"([{"name": "Lamp", "position": [0, 1, 0], "components": [{"type": "TweenAnimation",
                             "kind": "MoveY", "to": [0, 2, 0], "relative": true, "duration": 0.5,
                             "ease": "Linear", "loops": 2, "loopType": "Yoyo"}]},
                          {"name": "Spinner", "components": [{"type": "TweenAnimation", "kind": "Rotate",
                             "to": [0, 90, 0], "ease": "Linear", "loops": -1, "loopType": "Incremental",
                             "autoPlay": true}]},
                          {"name": "Canvas", "children": [)" +
                             named("Play") + ", " + named("Kill") + ", " + named("Restart") + "]}]");
        // No frame is run here, so the spinner's automatic run is timed from the first frame of
        // the test.
        boot();
    }
    float lampY() { return object("/Lamp").transform().localPosition().y; }
    // A failed ASSERT leaves this helper only; the calling test carries on.
    void click(const std::string& name) { ASSERT_TRUE(comp<bh::Button>("/Canvas/" + name).click()); }
};

TEST_F(TweenAnimationContentTest, AutoPlaysAndBindingsPlayKillAndRestart) {
    frames(30);
    auto& spinner = object("/Spinner").transform();
    EXPECT_LT(degreesBetween(spinner.localRotation(), bh::quatFromEuler(Vec3(0, 45, 0))), 0.01f);
    frames(60);
    // After 90 frames one full run has added 90 degrees and the second is halfway through its own
    // 90. A loop that started over would show 45 again.
    EXPECT_LT(degreesBetween(spinner.localRotation(), bh::quatFromEuler(Vec3(0, 135, 0))), 0.01f);
    EXPECT_EQ(lampY(), 1.0f) << "no autoPlay";

    click("Play");
    frames(30);
    // The lamp starts at 1 and moves by a relative 2, so it is at 3 after the first half-second
    // run and back at 2 halfway through the return.
    EXPECT_NEAR(lampY(), 3, kNear);
    frames(15);
    EXPECT_NEAR(lampY(), 2, kNear);
    click("Kill");
    frames(15);
    EXPECT_NEAR(lampY(), 2, kNear);
    click("Play");
    // Play after a kill returns to the recorded start of 1 immediately, although the lamp was
    // stopped at 2.
    EXPECT_EQ(lampY(), 1.0f);
    frames(15);
    EXPECT_NEAR(lampY(), 2, kNear);
    click("Restart");
    EXPECT_EQ(lampY(), 1.0f);
    // Restart begins the whole sequence again, so two full runs of 30 frames are needed before it
    // stops playing.
    frames(60);
    EXPECT_EQ(lampY(), 1.0f) << "two yoyo runs end on the start";
    EXPECT_FALSE(comp<bh::TweenAnimation>("/Lamp").playing());
}

}  // namespace
}  // namespace bhtest
