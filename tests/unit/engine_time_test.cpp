// Time: scaled frame time, fixed physics steps, timed routines, delayed and repeating calls.
#include <cmath>
#include "engine_test_support.h"

namespace bhtest {
namespace {

using Calls = std::vector<std::string>;

/// Counts live routine frames: a routine holds one of these, so a frame that is ended drops it.
struct FrameToken {
    // Points at the owning component's liveFrames, so that component has to outlive the token.
    int* live;
    explicit FrameToken(int* l) : live(l) { ++*live; }
    // A copy would raise no count but its destructor would still lower it, so copying is ruled out
    // to keep the count balanced.
    FrameToken(const FrameToken&) = delete;
    FrameToken& operator=(const FrameToken&) = delete;
    ~FrameToken() { --*live; }
};

/// What the routines noted: "tag@frame".
std::vector<std::string> notes;

/// Runs routines that note the frame in which each of their steps ran.
class Sequencer : public bh::Component {
public:
    // Raised and lowered by the tokens in waitThen, outer and inner; the other routines hold no
    // token and don't show up here.
    int liveFrames = 0;

    // Writes to the file-wide `notes` list, stamped with the frame counter of the global engine,
    // so a test can compare both the order of the steps and the exact frame of each.
    void note(const std::string& what) { notes.push_back(what + "@" + std::to_string(bh::engine().frameCount())); }

    // The tag is taken by value because a coroutine copies its parameters into its frame; a
    // reference to the caller's temporary string would dangle once the routine suspends.
    bh::Routine waitThen(double seconds, std::string tag) {
        // Lives as long as the coroutine frame: it goes when the body finishes or when the engine
        // drops the suspended routine, and both bring liveFrames back down.
        FrameToken token(&liveFrames);
        co_await bh::wait(seconds);
        note(tag);
    }
    bh::Routine realWaitThen(double seconds, std::string tag) {
        co_await bh::waitRealtime(seconds);
        note(tag);
    }
    bh::Routine nextFrameThen(std::string tag) {
        co_await bh::nextFrame();
        note(tag);
    }
    // Throws by using an unset Ref. The wait comes first, so the error arises when the engine
    // resumes the routine, not inside the startRoutine call of the test.
    bh::Routine failing() {
        co_await bh::nextFrame();
        bh::Ref<bh::SceneObject> none;
        none->setName("x");
    }
    // Starts an inner routine that ends every routine of this component, this one included.
    bh::Routine outer() {
        // The token and the string are locals of a routine that gets stopped while it is still
        // running. Using `local` after startRoutine returns shows that the frame is not freed
        // under the running code.
        FrameToken token(&liveFrames);
        std::string local = "outer";
        startRoutine(inner());
        note(local + " went on");
        // The routine has been stopped by now, so this suspension is its last; the line after it
        // must not run.
        co_await bh::wait(1);
        note(local + " resumed");
    }
    bh::Routine inner() {
        FrameToken token(&liveFrames);
        // Ends the routines of the component, which covers both the caller waiting further up the
        // stack and this routine itself. The note after the wait must therefore not appear.
        stopRoutines();
        co_await bh::nextFrame();
        note("inner resumed");
    }
};

// Boots a scene with two Sequencers and runs one frame, so the tests begin with started
// components. S also carries a Probe for hooks and counters; Other is there to show that stopping
// or cancelling on one object leaves the next one alone.
class EngineTimeTest : public EngineTest {
protected:
    void SetUp() override {
        // Has to come first: it creates the content folder that scene() writes into and registers
        // TestProbe, which the scene uses.
        EngineTest::SetUp();
        static bool registered = false;
        // The registry is shared by the whole process while SetUp runs per test, so the flag keeps
        // the type from being registered twice. It must be registered before boot() reads a scene
        // naming it.
        if (!registered) {
            bh::Registry::get().component<Sequencer>("TestSequencer");
            registered = true;
        }
        scene("Main", R"([{"name": "S", "components": [{"type": "TestSequencer"}, {"type": "TestProbe", "label": "p"}]},
                          {"name": "Other", "components": [{"type": "TestSequencer"}]}])");
        boot();
        frames(1);  // everything started
        // The list is global and keeps what an earlier test noted.
        notes.clear();
    }
    // Looks the component up by path on each call, so it throws once /S no longer exists.
    Sequencer& seq() { return comp<Sequencer>("/S"); }
    uint64_t now() { return eng().frameCount(); }
    std::string at(const std::string& tag, uint64_t frame) { return tag + "@" + std::to_string(frame); }
};

// With frames of 1/60 s and steps of 0.02 s, steps = frames / 60 * timeScale * 50. For example 120
// frames at 0.5 are 1 s of game time, hence 50 steps.
struct StepCase {
    float timeScale;
    int frames;
    uint64_t steps;
};

class EnginePhysicsStepTest : public EngineTimeTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(EnginePhysicsStepTest, FiftyStepsPerSecondOfScaledTime) {
    const auto c = GetParam();
    auto& probe = comp<Probe>("/S");
    // The frame run in SetUp may already have stepped, so both counters are compared as
    // differences from here.
    const uint64_t before = eng().physicsSteps();
    const int calls = probe.physicsSteps;
    float stepLength = -1;
    // Reads deltaTime from inside a step, where it must be the fixed step length and not the
    // frame's scaled time. The time scale changes how many steps run, not how long one is.
    probe.hooks["onPhysicsStep"] = [&](Probe&) { stepLength = eng().deltaTime(); };
    eng().setTimeScale(c.timeScale);
    frames(c.frames);
    EXPECT_EQ(eng().physicsSteps() - before, c.steps);
    EXPECT_EQ(static_cast<uint64_t>(probe.physicsSteps - calls), c.steps);
    // At time scale 0 no step runs, so the hook is never called and stepLength keeps its -1.
    if (c.steps) {
        EXPECT_FLOAT_EQ(stepLength, 0.02f);
    }
}

// The 600-frame case covers ten seconds, long enough for a rounding error that builds up per frame
// to cost or add a step.
INSTANTIATE_TEST_SUITE_P(Scales, EnginePhysicsStepTest,
                         ::testing::Values(StepCase{1, 60, 50}, StepCase{1, 600, 500}, StepCase{0.5f, 120, 50},
                                           StepCase{2, 30, 50}, StepCase{0, 120, 0}));

TEST_F(EngineTimeTest, TimeScaleZeroFreezesGameTimeButNotFrames) {
    auto& probe = comp<Probe>("/S");
    eng().setTimeScale(0);
    // Taken after the scale is set to 0; `t` stays valid as the baseline for the second half,
    // since game time doesn't move in between.
    const double t = eng().time(), real = eng().realTime();
    float delta = -1;
    probe.hooks["onUpdate"] = [&](Probe&) { delta = eng().deltaTime(); };
    const int updates = probe.updates;
    frames(30);
    // Exact comparison is intended: a frozen clock adds nothing, whereas real time sums 30 frames
    // of 1/60 s and needs a tolerance.
    EXPECT_EQ(eng().time(), t);
    EXPECT_NEAR(eng().realTime() - real, 0.5, 1e-9);
    EXPECT_EQ(probe.updates - updates, 30);
    EXPECT_EQ(delta, 0.0f);
    EXPECT_FLOAT_EQ(eng().realDeltaTime(), 1.0f / 60);

    eng().setTimeScale(0.5f);
    frames(60);
    // 60 frames at half speed are 0.5 s of game time.
    EXPECT_NEAR(eng().time() - t, 0.5, 1e-9);
    EXPECT_FLOAT_EQ(delta, 0.5f / 60);
    eng().setTimeScale(-3);
    EXPECT_EQ(eng().timeScale(), 0.0f);
    eng().setTimeScale(std::nanf(""));
    EXPECT_EQ(eng().timeScale(), 0.0f) << "a NaN time scale would stop game time for good";
}

TEST_F(EngineTimeTest, WaitResumesOnTheFrameItsGameTimeIsReached) {
    const uint64_t f = now();
    seq().startRoutine(seq().waitThen(1.0, "one second"));
    // Started second but due first, so the expected order shows that routines resume by due time
    // and not by start order.
    seq().startRoutine(seq().waitThen(0.25, "quarter"));
    frames(60);
    // 0.25 s are 15 frames, 1 s 60 frames after the frame that started them.
    EXPECT_EQ(notes, (Calls{at("quarter", f + 15), at("one second", f + 60)}));
    // Both routines ran to their end, so both frames must have been freed.
    EXPECT_EQ(seq().liveFrames, 0);
}

TEST_F(EngineTimeTest, TimeScaleZeroHoldsGameWaitsButNotRealTimeWaits) {
    const uint64_t f = now();
    seq().startRoutine(seq().waitThen(0.5, "game"));
    seq().startRoutine(seq().realWaitThen(0.5, "real"));
    eng().setTimeScale(0);
    frames(120);
    // 0.5 s of real time are 30 frames, even though game time stands still throughout.
    EXPECT_EQ(notes, (Calls{at("real", f + 30)}));
    eng().setTimeScale(1);
    frames(30);
    // The game wait made no progress in the 120 frozen frames, so its full 30 frames follow them:
    // f + 150.
    EXPECT_EQ(notes, (Calls{at("real", f + 30), at("game", f + 150)}));
}

TEST_F(EngineTimeTest, NextFrameResumesInTheFollowingFrame) {
    // Started during an update, the routine must wait for the next frame, not run again at once.
    auto& probe = comp<Probe>("/S");
    probe.hooks["onUpdate"] = [this](Probe& p) {
        // Removes the hook so the routine is started once. This is allowed while the hook runs
        // because Probe calls a copy of it.
        p.hooks.erase("onUpdate");
        seq().startRoutine(seq().nextFrameThen("update"));
    };
    const uint64_t f = now();
    frames(1);
    // Started after frame f + 1 has finished, while "update" was started during it; both are due
    // in f + 2 and resume in the order they were started.
    seq().startRoutine(seq().nextFrameThen("between"));
    frames(2);
    EXPECT_EQ(notes, (Calls{at("update", f + 2), at("between", f + 2)}));
}

TEST_F(EngineTimeTest, ZeroWaitsAskedForDuringAnUpdateRunInTheNextFrame) {
    auto& probe = comp<Probe>("/S");
    probe.hooks["onUpdate"] = [this](Probe& p) {
        p.hooks.erase("onUpdate");
        // A wait of 0 is already due when it is asked for. It must still be left for frame f + 2
        // and not run later in f + 1, and the same holds for the delayed call.
        seq().startRoutine(seq().waitThen(0, "routine"));
        seq().callAfter(0, [this] { notes.push_back(at("call", now())); });
    };
    const uint64_t f = now();
    frames(2);
    EXPECT_EQ(notes, (Calls{at("routine", f + 2), at("call", f + 2)}));
}

TEST_F(EngineTimeTest, RoutinesEndWhenTheirObjectIsDeactivatedOrDestroyed) {
    seq().startRoutine(seq().waitThen(0.1, "deactivated"));
    auto& other = comp<Sequencer>("/Other");
    other.startRoutine(other.waitThen(0.1, "destroyed"));
    EXPECT_EQ(seq().liveFrames, 1);
    object("/S").setActive(false);
    EXPECT_EQ(seq().liveFrames, 0) << "the routine's frame is freed when its object is deactivated";
    // `other` must not be used from here on, as its component goes away with the object.
    eng().destroy(object("/Other"));
    frames(1);
    object("/S").setActive(true);
    // Well past the 6 frames that 0.1 s takes, so a routine that had survived would have left its
    // note.
    frames(30);
    EXPECT_TRUE(notes.empty());

    // An inactive object starts none.
    object("/S").setActive(false);
    seq().startRoutine(seq().waitThen(0.1, "never"));
    EXPECT_EQ(seq().liveFrames, 0);
    EXPECT_NE(logLineWith("Routine of TestSequencer not started"), "");
}

TEST_F(EngineTimeTest, StopRoutinesFromAnInnerRoutineEndsTheOuterOneSafely) {
    const uint64_t f = now();
    seq().startRoutine(seq().outer());
    EXPECT_EQ(notes, (Calls{at("outer went on", f)}));
    // The wait of 1 s in outer() would end after 60 frames, so 70 are enough to catch a routine
    // that was not really stopped.
    frames(70);
    EXPECT_EQ(notes, (Calls{at("outer went on", f)}));
    EXPECT_EQ(seq().liveFrames, 0);
}

TEST_F(EngineTimeTest, ErrorInARoutineIsLoggedWithItsComponent) {
    seq().startRoutine(seq().failing());
    frames(2);
    EXPECT_EQ(logLineWith("Error in"), "Error in TestSequencer.routine on /S: reference not set");
    // One update from SetUp and two from here: the failing routine did not keep the Probe on the
    // same object from updating.
    EXPECT_EQ(comp<Probe>("/S").updates, 3);
}

TEST_F(EngineTimeTest, DelayedCallRunsOnceInGameTimeAndEndsWithItsObject) {
    int ran = 0;
    const uint64_t f = now();
    uint64_t ranAt = 0;
    seq().callAfter(0.5, [&] {
        ++ran;
        ranAt = now();
    });
    eng().setTimeScale(0);
    frames(60);
    EXPECT_EQ(ran, 0);
    eng().setTimeScale(1);
    frames(60);
    EXPECT_EQ(ran, 1);
    // 60 frozen frames plus the 30 that 0.5 s takes. The remaining 30 frames of the run show that
    // the call doesn't repeat.
    EXPECT_EQ(ranAt, f + 90);

    // Deactivation cancels; reactivating does not bring the call back.
    seq().callAfter(0.1, [&] { ++ran; });
    object("/S").setActive(false);
    object("/S").setActive(true);
    // cancelCalls cancels the calls of that component only.
    auto& other = comp<Sequencer>("/Other");
    seq().callAfter(0.1, [&] { ++ran; });
    // Adds 10 instead of 1 so the total tells which call ran: 1 from before plus 10 gives 11, and
    // a cancelled call that slipped through would make it 12 or more.
    other.callAfter(0.1, [&] { ran += 10; });
    seq().cancelCalls();
    frames(30);
    EXPECT_EQ(ran, 11);
}

TEST_F(EngineTimeTest, RepeatingCallKeepsItsRhythmUntilCancelledOrDestroyed) {
    std::vector<uint64_t> runs;
    const uint64_t f = now();
    seq().callRepeating(0.5, 0.25, [&] { runs.push_back(now() - f); });
    frames(120);
    // First after 0.5 s (30 frames), then every 0.25 s (15 frames), up to and including frame 120.
    EXPECT_EQ(runs, (std::vector<uint64_t>{30, 45, 60, 75, 90, 105, 120}));

    // A call that throws is logged and keeps repeating.
    int errors = 0;
    auto& other = comp<Sequencer>("/Other");
    other.callRepeating(0, 0.1, [&] {
        ++errors;
        throw bh::MissingReference("reference to a destroyed object");
    });
    frames(30);
    // Due at 0, 0.1, ... 0.5 s, which is frames 1, 6, 12, 18, 24 and 30. Counting the interval
    // from the late first run in frame 1 instead would give 1, 7, 13, 19, 25 and only five calls.
    EXPECT_EQ(errors, 6);
    EXPECT_NE(logLineWith("Error in TestSequencer.delayed call on /Other"), "");

    eng().destroy(object("/S"));
    eng().destroy(object("/Other"));
    // The 30 frames above added runs of the first call too; they are cleared so that only runs
    // after the destruction would show.
    runs.clear();
    frames(60);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(errors, 6);
}

TEST_F(EngineTimeTest, CancelCallsInsideARepeatingCallStopsIt) {
    int runs = 0;
    seq().callRepeating(0.1, 0.1, [&] {
        // Cancels from within the call being run, so the engine must not schedule it again
        // afterwards. 60 frames would otherwise have room for ten runs.
        if (++runs == 3) seq().cancelCalls();
    });
    frames(60);
    EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace bhtest
