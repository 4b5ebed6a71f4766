// Running scenarios against a small content folder made per test: order of set-up and start,
// frame timing of taps and waits, the log window, exit statuses and the data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "platform/settings_store.h"
#include "runner/scenario.h"
#include "scenario_test_support.h"

namespace bh {
namespace {

namespace fs = std::filesystem;

// Logs what a scenario must be able to observe: the store at creation, a random number, a tick per
// frame, the Space key's state and one line at a chosen frame.
class ScenarioProbe : public Component {
public:
    // The first update logs "tick 1", so the default 0 matches no frame; Boot.json sets 30 to get
    // the line.
    int announceFrame = 0;
    int count = 0;
    // Prints as "0.1", and is far enough from 0.2 to fail a check with a tolerance of 0.01.
    float ratio = 0.1f;
    Ref<SceneObject> target;
    // A negative start value lies outside the drawn range and does not match the digits-only
    // pattern of the seed test, so a probe whose onCreate did not run shows up there.
    int firstRandom = -1;

    void onCreate() override {
        // Drawn at creation, so the seed has to be in force before the scene is built for this
        // number to depend on it.
        firstRandom = engine().random().range(0, 1000000);
        // Logs "cash -1" when the key is absent. "cash 5" therefore shows that a store command
        // took effect before the scene was created.
        logLine("cash " + std::to_string(engine().store().getInt("Cash", -1)));
    }
    void onUpdate() override {
        const std::string n = std::to_string(engine().frameCount());
        logLine("tick " + n);
        const Input& in = engine().input();
        // The words are added in a fixed order, so a first frame with the key down gives exactly
        // "1 held pressed". A frame without key activity writes no key line.
        std::string keys;
        if (in.held(KeyCode::Space)) keys += " held";
        if (in.pressed(KeyCode::Space)) keys += " pressed";
        if (in.released(KeyCode::Space)) keys += " released";
        if (!keys.empty()) logLine(n + keys);
        if (static_cast<int>(engine().frameCount()) == announceFrame) logLine("announce");
    }
    // The names given here are what scene files and scenario commands use to reach the fields:
    // Boot.json sets announceFrame and target, while the tests set count and print ratio and
    // firstRandom.
    static void describe(TypeBuilder<ScenarioProbe>& t) {
        t.field("announceFrame", &ScenarioProbe::announceFrame);
        t.field("count", &ScenarioProbe::count);
        t.field("ratio", &ScenarioProbe::ratio);
        t.field("target", &ScenarioProbe::target);
        t.field("firstRandom", &ScenarioProbe::firstRandom);
    }
};

using bhtest::contains;
using bhtest::Outcome;

// Gives each test its own content folder with two small scenes, which a test may overwrite before
// calling run(). The scenario goes to t.scenario in the same root, hence the "t.scenario:N:"
// prefix in the expected messages.
class ScenarioRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerAllTypes();
        // The registry outlives the suite, and the suite's set-up runs again under --gtest_repeat,
        // so the type is registered only if it is not there yet.
        if (!Registry::get().find("ScenarioProbe")) Registry::get().component<ScenarioProbe>("ScenarioProbe");
    }

    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string; afterwards pattern
        // holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "backhoe-runner-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        content_ = root_ / "content";
        fs::create_directories(content_ / "scenes");
        // Boot comes first and is where a run without a start command begins. Other is reached by
        // name.
        write(content_ / "build.json", R"({"scenes": ["Boot", "Other"]})");
        // Hidden is inactive from the start, which lets the tests tell "exists" from "active". The
        // target path points at a child described later in the same file.
        write(content_ / "scenes" / "Boot.json", R"({"objects": [
            {"name": "Probe", "components": [{"type": "ScenarioProbe", "announceFrame": 30, "target": "/Probe/Child"}],
             "children": [{"name": "Child"}, {"name": "Hidden", "active": false}]}]})");
        write(content_ / "scenes" / "Other.json", R"({"objects": [{"name": "OtherRoot"}]})");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw on a file system error, so a folder that cannot
        // be deleted does not fail the test.
        fs::remove_all(root_, ec);
    }

    // The temporary stream closes at the end of the statement, so the file is complete before a
    // run reads it. An existing file is replaced.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    // The options are a copy, so setting the content folder here leaves the caller's object
    // unchanged and it can be used for several runs.
    Outcome run(const std::string& scenario, ScenarioOptions options = {}) {
        options.contentDir = content_;
        return bhtest::runScenarioText(root_ / "t.scenario", scenario, options);
    }

    fs::path root_, content_;
};

// A macro rather than a function, so that a failure is reported at the test's own line, together
// with what the run printed.
#define EXPECT_RUN(outcome, want)                                                         \
    EXPECT_EQ((outcome).status, want) << "stdout:\n" << (outcome).out << "stderr:\n" << (outcome).err

// Traced by frame: the first tap gives 1 held pressed, 2 released, 3 nothing. The tap on top of
// key-down gives 4 held pressed, 5 released. The plain key-down gives 6 held pressed, 7 held, and
// key-up gives 8 released.
TEST_F(ScenarioRunTest, TapIsPressedInTheNextFrameAndReleasedInTheOneAfter) {
    Outcome o = run(
        "tap Space\n"
        "frames 3\n"
        "expect-log \"1 held pressed\"\n"
        "expect-log \"2 released\"\n"
        "expect-log-count \"3 held\" 0\n"
        "key-down Space\n"
        "tap Space\n"  // the tap's release comes after the next frame, held or not
        "frames 2\n"
        "expect-log \"4 held pressed\"\n"
        "expect-log \"5 released\"\n"
        "key-down Space\n"
        "frames 2\n"
        "key-up Space\n"
        "frames 1\n"
        "expect-log \"7 held\"\n"
        "expect-log \"8 released\"\n");
    EXPECT_RUN(o, 0);
    EXPECT_TRUE(contains(o.out, "7 passed, 0 failed\n")) << o.out;
}

TEST_F(ScenarioRunTest, ASceneWhoseContentFailsDuringTheRunEndsItWithStatusTwo) {
    // Broken must be in the build list, so that the run starts normally in Boot and the failure
    // comes from loading the scene later.
    write(content_ / "build.json", R"({"scenes": ["Boot", "Broken"]})");
    // The unknown key "colour" is what makes this scene fail to load.
    write(content_ / "scenes" / "Broken.json", R"({"objects": [{"name": "X", "colour": 1}]})");
    Outcome o = run(
        "frames 1\n"
        "call SimpleSceneFader.ChangeSceneWithFade Broken\n"
        "frames 2\n"
        "expect-scene Broken\n");
    EXPECT_RUN(o, 2);
    EXPECT_TRUE(contains(o.out, "t.scenario:3: the content failed to load: content/scenes/Broken.json:1: /X: colour")) << o.out;
    EXPECT_TRUE(contains(o.out, "0 passed, 0 failed\n")) << o.out;  // the check after the failed load never ran
}

// The probe announces at frame 30, inside the first limit of 1 s (60 frames), and the run stops
// there. The second wait covers frames 31 to 60 without a new announcement, so it fails at "tick
// 60". A successful wait counts as a check, which makes 4 passed.
TEST_F(ScenarioRunTest, RunUntilLogStopsAtTheLineAndSeesOnlyNewLines) {
    Outcome o = run(
        "run-until-log announce 1\n"
        "expect-log \"tick 30\"\n"
        "expect-no-log \"tick 31\"\n"
        "run-until-log announce 0.5\n"  // written before the wait: it must not count
        "expect-log \"tick 60\"\n");
    EXPECT_RUN(o, 1);
    EXPECT_TRUE(contains(o.out, "t.scenario:4: expected the log line \"announce\" within 0.5 s (30 frames), found none "
                                "(last line written: \"tick 60\")"))
        << o.out;
    EXPECT_TRUE(contains(o.out, "4 passed, 1 failed\n")) << o.out;
}

// Ticks 1 and 2 fall before the mark, so the window holds the single line "tick 3". The last check
// fails on purpose to show how the message names the mark and the window's size.
TEST_F(ScenarioRunTest, MarkOpensANewLogWindow) {
    Outcome o = run(
        "frames 2\n"
        "mark\n"
        "frames 1\n"
        "expect-log \"tick 3\"\n"
        "expect-no-log \"tick 1\"\n"
        "expect-log-contains \"tick \"\n"
        "expect-log \"tick 2\"\n");
    EXPECT_RUN(o, 1);
    EXPECT_TRUE(contains(o.out, "t.scenario:7: expected the log line \"tick 2\" since the mark at line 2, found none "
                                "among 1 line"))
        << o.out;
}

// The store is filled before the probe is created in Boot, which gives "cash 5". Boot then runs
// one frame, "tick 1", before Other replaces it. The probe is gone by then, so the two later
// frames write no "tick 2".
TEST_F(ScenarioRunTest, SetUpComesBeforeTheGameAndStartRunsOneSplashFrame) {
    Outcome o = run(
        "echo first\n"
        "store-int Cash 5\n"
        "start Other\n"
        "expect-scene Other\n"
        "expect-log \"cash 5\"\n"
        "expect-log \"tick 1\"\n"
        "expect-exists /Probe false\n"
        "expect-exists /OtherRoot true\n"
        "frames 2\n"
        "expect-no-log \"tick 2\"\n"
        "expect-int Cash 5\n");
    EXPECT_RUN(o, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // echo came before other output.
    EXPECT_EQ(o.out.rfind("first\n", 0), 0u) << o.out;
}

// "@0" names a child by index, here /Probe/Child. An object that does not exist counts as not
// active instead of being an error. Disabling the probe before the first frame stops its updates,
// so "tick 1" is not logged.
TEST_F(ScenarioRunTest, PathsFieldsAndPrint) {
    Outcome o = run(
        "expect-active ScenarioProbe.target true\n"
        "expect-field ScenarioProbe.target /Probe/@0\n"
        "expect-active /Probe/Hidden false\n"
        "expect-exists /Probe/Hidden true\n"
        "expect-active /Probe/Nothing false\n"
        "set-field ScenarioProbe.count 4\n"
        "expect-field ScenarioProbe.count 4\n"
        "print ScenarioProbe.count\n"
        "print ScenarioProbe.ratio\n"
        "print ScenarioProbe.target\n"
        "set-field ScenarioProbe.target null\n"
        "print ScenarioProbe.target\n"
        "set-field ScenarioProbe.enabled false\n"
        "expect-enabled /Probe ScenarioProbe false\n"
        "frames 1\n"
        "expect-no-log \"tick 1\"\n"
        "expect-field ScenarioProbe.ratio 0.2 0.01\n");
    EXPECT_RUN(o, 1);
    EXPECT_TRUE(contains(o.out, "ScenarioProbe.count=4\nScenarioProbe.ratio=0.1\nScenarioProbe.target=/Probe/Child\n"
                                "ScenarioProbe.target=null\n"))
        << o.out;
    // The difference of 0.1 exceeds the tolerance of 0.01, so this is the one check that fails.
    EXPECT_TRUE(contains(o.out, "t.scenario:17: expected ScenarioProbe.ratio to be 0.2 within 0.01, found 0.1")) << o.out;
    EXPECT_TRUE(contains(o.out, "8 passed, 1 failed\n")) << o.out;
}

// The "/path:Type.field" form picks the component on one object, without falling back to another
// object that has the type: Child has no probe, so the fifth command fails although /Probe has
// one. The successful set-field is not counted as a check.
TEST_F(ScenarioRunTest, ComponentOnAGivenObjectAndDriveToWithoutAVehicle) {
    Outcome o = run(
        "set-field /Probe:ScenarioProbe.count 3\n"
        "expect-field /Probe:ScenarioProbe.count 3\n"
        "expect-enabled /Probe:ScenarioProbe true\n"
        "expect-active /Probe:ScenarioProbe.target true\n"
        "expect-field /Probe/Child:ScenarioProbe.count 3\n"
        "drive-to /Probe/Child 1 0.5\n");
    EXPECT_RUN(o, 1);
    EXPECT_TRUE(contains(o.out, "t.scenario:5: expected /Probe/Child:ScenarioProbe.count, found no ScenarioProbe on "
                                "/Probe/Child"))
        << o.out;
    EXPECT_TRUE(contains(o.out, "t.scenario:6: expected a vehicle to drive, found no active VehicleController")) << o.out;
    EXPECT_TRUE(contains(o.out, "3 passed, 2 failed\n")) << o.out;
}

// A failed action counts as a failed check and gives status 1, not 2. The last check passes only
// because the run went on to the frame after the four failures.
TEST_F(ScenarioRunTest, ActionsOnMissingObjectsFailAndTheRunGoesOn) {
    Outcome o = run(
        "click /Nope\n"
        "click /Probe\n"
        "move /Probe/Gone 1 2 3\n"
        "set-field ScenarioProbe.target /Probe/Gone\n"
        "frames 1\n"
        "expect-log \"tick 1\"\n");
    EXPECT_RUN(o, 1);
    EXPECT_TRUE(contains(o.out, "t.scenario:1: expected an object at /Nope, found none (no root object named \"Nope\")"))
        << o.out;
    EXPECT_TRUE(contains(o.out, "t.scenario:2: expected a button on /Probe, found none")) << o.out;
    EXPECT_TRUE(contains(o.out, "t.scenario:3: expected an object at /Probe/Gone, found none (/Probe has no child named "
                                "\"Gone\")"))
        << o.out;
    EXPECT_TRUE(contains(o.out, "t.scenario:4: expected a value that ScenarioProbe.target takes")) << o.out;
    EXPECT_TRUE(contains(o.out, "1 passed, 4 failed\n")) << o.out;
}

TEST_F(ScenarioRunTest, ExitStatusTwoForBadFilesAndContent) {
    // The bad command is on the third line, yet the echo before it prints nothing: the whole file
    // is parsed before the first command runs.
    Outcome o = run("frames 1\necho \"never\"\nbulldoze\n");
    EXPECT_RUN(o, 2);
    EXPECT_FALSE(contains(o.out, "never"));
    EXPECT_TRUE(contains(o.err, "t.scenario:3: expected a command")) << o.err;

    o = run("start Nowhere\nframes 1\n");
    EXPECT_RUN(o, 2);
    EXPECT_TRUE(contains(o.err, "t.scenario:1: expected a scene of the build list (Boot, Other), found \"Nowhere\""))
        << o.err;

    // Calls runScenario directly, because run() would first create the scenario file. Standard
    // error then has to be captured here as well.
    ScenarioOptions missing;
    const fs::path nowhere = root_ / "absent.scenario";
    missing.file = nowhere;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runScenario(missing), 2);
    EXPECT_TRUE(contains(::testing::internal::GetCapturedStderr(), "the scenario file cannot be read"));

    // Here the first scene is broken, so the load fails before the run gets going and the message
    // goes to standard error. A scene failing during the run is reported on standard output.
    write(content_ / "scenes" / "Boot.json", R"({"objects": [{"name": "X", "components": [{"type": "NoSuchType"}]}]})");
    o = run("frames 1\n");
    EXPECT_RUN(o, 2);
    EXPECT_TRUE(contains(o.err, "the content failed to load")) << o.err;
}

TEST_F(ScenarioRunTest, CommandLineSeedOverridesTheFileAndDataDirKeepsTheStore) {
    // Runs the text with a print added at the end and returns the number as digits, or an empty
    // string if none was printed. The match points into o.out, so the digits are copied out while
    // o is alive.
    auto firstRandom = [&](const std::string& text, ScenarioOptions opt) {
        Outcome o = run(text + "print ScenarioProbe.firstRandom\n", opt);
        std::smatch m;
        EXPECT_TRUE(std::regex_search(o.out, m, std::regex("firstRandom=(\\d+)"))) << o.out;
        return m.size() > 1 ? m[1].str() : std::string();
    };
    const std::string seven = firstRandom("seed 7\n", {});
    ScenarioOptions three;
    three.seed = 3;
    // With the option set to 3, a "seed 7" line in the file makes no difference. The next check
    // shows that the seed matters at all, and the last that a run without a seed equals seed 1.
    EXPECT_EQ(firstRandom("", three), firstRandom("seed 7\n", three));
    EXPECT_NE(firstRandom("", three), seven);
    EXPECT_EQ(firstRandom("", {}), firstRandom("seed 1\n", {}));

    // Both runs share one data folder, so the second finds the name the first stored. Cash was not
    // stored by either.
    ScenarioOptions kept;
    kept.dataDir = root_ / "data";
    EXPECT_RUN(run("store-string Name Ada\nframes 1\n", kept), 0);
    Outcome second = run("expect-string Name Ada\nexpect-no-key Cash\n", kept);
    EXPECT_RUN(second, 0);
}

TEST_F(ScenarioRunTest, TheTemporaryDataFolderIsRemoved) {
    // The run is pointed at an empty temporary folder of its own, so whatever it leaves behind can
    // be seen there.
    const fs::path tmp = root_ / "tmp";
    fs::create_directories(tmp);
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    Outcome o = run("store-int Cash 1\nframes 1\n");
    // Restored before the checks, so later tests get the old value. A variable that was not set is
    // removed, not left empty.
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    EXPECT_RUN(o, 0);
    // The message is evaluated only on failure, when the folder has at least one entry for the
    // iterator to point at.
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

// How a subsystem extends the runner: its own command, and its own state reset at every mark.
struct MarkCount {
    // Kept per run through run.state<MarkCount>(), so counting starts from 0 in a new run.
    int marks = 0;
};

TEST_F(ScenarioRunTest, ExtensionsKeepTheirOwnStateAcrossMarks) {
    // A static initialiser runs once per process. Registering the handler again when the test is
    // repeated would count each mark twice. The handler also stays for later runs, where it
    // touches only its own state.
    static const bool registered = [] {
        registerScenarioMarkHandler([](ScenarioRun& run) { ++run.state<MarkCount>().marks; });
        ScenarioCommand c;
        c.name = "test-expect-marks";
        c.usage = "test-expect-marks N";
        c.minArgs = c.maxArgs = 1;
        // Parsing reads the argument and returns the action to run later; the number is captured
        // by value because the arguments are only borrowed here.
        c.parse = [](const ScenarioArgs& a) -> ScenarioAction {
            const int64_t want = scenarioInteger(a[0], "a count of marks", 0);
            return [want](ScenarioRun& run) {
                const int have = run.state<MarkCount>().marks;
                run.check(have == want, [&] { return "expected " + std::to_string(want) + ", found " + std::to_string(have); });
            };
        };
        registerScenarioCommand(c);
        return true;
    }();
    ASSERT_TRUE(registered);
    // The start of the run opens the first window.
    Outcome o = run("test-expect-marks 1\nmark\nframes 1\nmark\ntest-expect-marks 3\ntest-expect-marks 9\n");
    // The start counts 1 and the two mark commands bring it to 3, while the frame between them
    // adds nothing. The last command expects 9 on purpose, which gives status 1.
    EXPECT_RUN(o, 1);
    EXPECT_TRUE(contains(o.out, "t.scenario:6: expected 9, found 3")) << o.out;
}

}  // namespace
}  // namespace bh
