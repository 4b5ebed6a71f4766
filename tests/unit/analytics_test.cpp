// The analytics service (the asynchronous check, events in memory, the JSON lines record and its
// write failures) and the scenario checks that observe it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/analytics_sdk.h"
#include "runner/scenario.h"
#include "scenario_test_support.h"

namespace bh {
namespace {

namespace fs = std::filesystem;

// Sends fixed events when a scenario calls its operations, and runs a test's hook in its updates.
class AnalyticsTestSender : public Component {
public:
    // Static because the engine creates the component from scene content and the test holds no
    // pointer to it. The hook usually captures a test's locals by reference, so TearDown clears
    // it.
    static inline std::function<void()> updateHook;

    void onUpdate() override {
        if (updateHook) updateHook();
    }
    // The level is sent as a double because a parameter holds either a double or a string. That is
    // why the record shows 3.0 for level 3.
    void levelStart(int level) {
        Analytics::get().logEvent("level_start",
                                  {{"level", static_cast<double>(level)}, {"mode", std::string("free")}});
    }
    // A float that is not exactly 0.3, and a text that reads like a number.
    void mix() { Analytics::get().logEvent("mix", {{"share", 0.1 + 0.2}, {"label", std::string("12")}}); }
    void collect() { Analytics::get().setCollectionEnabled(true); }

    // Scenario lines reach the operations by these names, as in "call
    // AnalyticsTestSender.LevelStart 3"; renaming one here breaks the scripts below.
    static void describe(TypeBuilder<AnalyticsTestSender>& t) {
        t.op("LevelStart", &AnalyticsTestSender::levelStart);
        t.op("Mix", &AnalyticsTestSender::mix);
        t.op("Collect", &AnalyticsTestSender::collect);
    }
};

// Binary mode keeps every byte as written, which the exact comparisons need. A file that cannot be
// opened gives an empty string rather than an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A content folder with one scene holding a sender, and a data folder, fresh per test.
class AnalyticsTest : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, so a second suite in the same process finds
    // the sender already registered. The lookup keeps it from being registered twice.
    static void SetUpTestSuite() {
        registerAllTypes();
        if (!Registry::get().find("AnalyticsTestSender"))
            Registry::get().component<AnalyticsTestSender>("AnalyticsTestSender");
    }

    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and afterwards the pattern holds the real path.
        std::string pattern = (fs::temp_directory_path() / "backhoe-analytics-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        content_ = root_ / "content";
        data_ = root_ / "data";
        fs::create_directories(content_ / "scenes");
        fs::create_directories(data_);
        // Each stream is a temporary that closes at the end of its statement, so the content is on
        // disk before any engine reads it.
        std::ofstream(content_ / "build.json") << R"({"scenes": ["Boot"]})";
        std::ofstream(content_ / "scenes" / "Boot.json")
            << R"({"objects": [{"name": "Sender", "components": [{"type": "AnalyticsTestSender"}]}]})";
    }
    void TearDown() override {
        // The order matters: the hook refers to locals of a test that has already returned, so it
        // goes before anything can call it, and the engine goes before the folders it uses. The
        // error code keeps a failed clean-up from throwing.
        AnalyticsTestSender::updateHook = nullptr;
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // An engine over the test content; collection is turned on as the game does after its check.
    Engine& start(const fs::path& dataDir, bool collect = true) {
        Engine::Options o;
        o.contentDir = content_;
        o.dataDir = dataDir;
        engine_ = std::make_unique<Engine>(o);
        Analytics::get().setCollectionEnabled(collect);
        return *engine_;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame();
    }
    // Log lines that contain `text`.
    std::vector<std::string> logLinesWith(const std::string& text) const {
        std::vector<std::string> out;
        for (auto& l : engine_->log().lines())
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
    fs::path record() const { return data_ / "analytics.jsonl"; }

    fs::path root_, content_, data_;
    std::unique_ptr<Engine> engine_;
};

// ---- the service ----

using AnalyticsService = AnalyticsTest;

TEST_F(AnalyticsService, CheckReportsItsStatusAtTheEndOfTheNextFrame) {
    start(data_);
    Analytics& a = Analytics::get();
    std::vector<std::string> reports;
    a.setDependencyStatus(2);
    // The status is fixed when a check starts: this one reports 2 although the status becomes 0
    // before the frame runs. The nested check starts after that change and so reports 0.
    a.checkDependencies([&](int s) {
        reports.push_back("first " + std::to_string(s) + " @" + std::to_string(engine_->frameCount()));
        // A check started by the callback reports a frame later, not in the same frame end.
        a.checkDependencies([&](int s2) {
            reports.push_back("again " + std::to_string(s2) + " @" + std::to_string(engine_->frameCount()));
        });
    });
    a.setDependencyStatus(0);  // checks started from now on report 0
    a.checkDependencies([&](int) { throw std::runtime_error("callback fault"); });
    a.checkDependencies([&](int s) { reports.push_back("second " + std::to_string(s)); });
    EXPECT_TRUE(reports.empty()) << "reported inside the call";

    frames(1);
    EXPECT_EQ(reports, (std::vector<std::string>{"first 2 @1", "second 0"}));
    EXPECT_EQ(logLinesWith("callback fault").size(), 1u) << "a throwing callback is logged, and the others still run";
    // Two frames rather than one, to show that the nested check reports in frame 2 and not again
    // in frame 3.
    frames(2);
    EXPECT_EQ(reports, (std::vector<std::string>{"first 2 @1", "second 0", "again 0 @2"}));

    // Asked during a frame's updates: reported at the end of the frame after.
    reports.clear();
    // Booting loads the scene with the sender, without which the hook would never be called.
    engine_->boot();
    AnalyticsTestSender::updateHook = [&] {
        if (engine_->frameCount() != 5) return;
        a.checkDependencies([&](int s) {
            reports.push_back("update " + std::to_string(s) + " @" + std::to_string(engine_->frameCount()));
        });
    };
    // Three frames have run already, so these are frames 4, 5 and 6. The hook asks during frame 5
    // and the answer comes in frame 6, the last one run.
    frames(3);
    EXPECT_EQ(reports, (std::vector<std::string>{"update 0 @6"}));
}

TEST_F(AnalyticsService, RecordHoldsOneJsonLinePerCollectedEventInOrder) {
    start(data_);
    Analytics& a = Analytics::get();
    a.logEvent("app_open");
    frames(2);
    a.logEvent("level_start", {{"zeta", 3.0}, {"alpha", std::string("free")}, {"ratio", 0.1 + 0.2}});
    // The event sent while collection is off gets no line, and turning collection on again does
    // not bring it back: the record goes from frame 2 straight to frame 3.
    a.setCollectionEnabled(false);
    a.logEvent("hidden", {{"k", 1.0}});
    a.setCollectionEnabled(true);
    frames(1);
    a.logEvent("odd \"name\"\n", {{"text", std::string("bad \xff byte")}});  // not UTF-8: written, not refused

    ASSERT_EQ(a.events().size(), 4u);
    EXPECT_EQ(a.events()[2].name, "hidden") << "events with collection off are kept in memory";
    const auto& p = a.events()[1].parameters;
    ASSERT_EQ(p.size(), 3u);
    // Parameters keep the order in which they were given; sorting by name would put alpha first.
    EXPECT_EQ(p[0].name, "zeta");
    EXPECT_EQ(std::get<double>(p[0].value), 3.0);
    EXPECT_EQ(p[1].name, "alpha");
    EXPECT_EQ(std::get<std::string>(p[1].value), "free");
    EXPECT_EQ(std::get<std::string>(a.events()[3].parameters[0].value), "bad \xff byte") << "memory keeps the bytes";

    // Numbers are written with a decimal point and enough digits to read back exactly, so 0.1 +
    // 0.2 becomes 0.30000000000000004. The byte that is not UTF-8 becomes the three bytes EF BF
    // BD, the replacement character, in the file only.
    EXPECT_EQ(readFile(record()),
              "{\"frame\":0,\"event\":\"app_open\",\"params\":{}}\n"
              "{\"frame\":2,\"event\":\"level_start\","
              "\"params\":{\"zeta\":3.0,\"alpha\":\"free\",\"ratio\":0.30000000000000004}}\n"
              "{\"frame\":3,\"event\":\"odd \\\"name\\\"\\n\",\"params\":{\"text\":\"bad \xEF\xBF\xBD byte\"}}\n");
    EXPECT_TRUE(logLinesWith("analytics").empty());
}

TEST_F(AnalyticsService, ALaterRunAppendsToTheRecord) {
    start(data_);
    Analytics::get().logEvent("first_run");
    // Ending the first engine before the second starts makes this two separate runs over one data
    // folder. Frame numbers start over at 0, so they do not identify an event across runs.
    engine_.reset();
    start(data_);
    Analytics::get().logEvent("second_run");
    EXPECT_EQ(readFile(record()),
              "{\"frame\":0,\"event\":\"first_run\",\"params\":{}}\n"
              "{\"frame\":0,\"event\":\"second_run\",\"params\":{}}\n");
}

TEST_F(AnalyticsService, NothingIsWrittenWithCollectionOffOrWithoutADataFolder) {
    start(data_, false);
    EXPECT_FALSE(Analytics::get().collectionEnabled()) << "off until the game turns it on";
    Analytics::get().logEvent("a");
    frames(1);
    Analytics::get().logEvent("b");
    EXPECT_EQ(Analytics::get().events().size(), 2u);
    EXPECT_FALSE(fs::exists(record()));
    engine_.reset();

    // An empty path means no data folder, so even with collection on the event stays in memory,
    // and that is not logged as a failure. The size of 1 also shows that the new engine does not
    // inherit the two earlier events.
    start({});
    Analytics::get().logEvent("c");
    EXPECT_EQ(Analytics::get().events().size(), 1u);
    EXPECT_TRUE(logLinesWith("analytics").empty());
}

TEST_F(AnalyticsService, AFileThatCannotBeWrittenIsReportedOnceAndTheEventsCatchUpLater) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> block;
        const char* reason;
    };
    // The cases fail at different points: a folder cannot be opened for writing at all, while
    // /dev/full opens normally and refuses the data when it is written. The reasons are the
    // system's own error texts.
    const std::vector<Case> cases = {
        {"a folder in its place", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        {"a full disk", [](const fs::path& p) { fs::create_symlink("/dev/full", p); }, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left. Removing a symbolic link deletes the link and not
        // the device it points to.
        fs::remove_all(data_);
        fs::create_directories(data_);
        c.block(record());
        start(data_);
        Analytics& a = Analytics::get();
        // One event in each of frames 0, 1 and 2, so the write fails repeatedly while the log may
        // hold just one line about it.
        for (int i = 0; i < 3; ++i) {
            a.logEvent("tick", {{"n", static_cast<double>(i)}});
            frames(1);
        }
        const auto lines = logLinesWith("analytics");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "analytics: cannot write " + record().string() + " (" + c.reason +
                                "); the events are kept and written once the file takes them");
        EXPECT_EQ(a.events().size(), 3u);

        // Once the file can be written, the waiting lines come first, in order.
        fs::remove_all(record());
        // The fourth event, sent in frame 3, triggers the catch-up. The file is read with no frame
        // in between, so the waiting lines and the new one are written during this call. Each line
        // carries the frame in which its event was sent, not the frame of the late write.
        a.logEvent("tick", {{"n", 3.0}});
        std::string want;
        for (int i = 0; i < 4; ++i)
            want += "{\"frame\":" + std::to_string(i) + ",\"event\":\"tick\",\"params\":{\"n\":" +
                    std::to_string(i) + ".0}}\n";
        EXPECT_EQ(readFile(record()), want);
        // The count is still 1: recovering adds no message of its own.
        EXPECT_EQ(logLinesWith("analytics").size(), 1u);
        engine_.reset();
    }
}

TEST_F(AnalyticsService, AWriteCutShortLeavesNoPartialLine) {
    start(data_);
    Analytics& a = Analytics::get();
    const std::string line = "{\"frame\":0,\"event\":\"e\",\"params\":{}}\n";
    a.logEvent("e");
    ASSERT_EQ(fs::file_size(record()), line.size());

    // A file size limit lets the next line only half in; the write then fails.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the service can handle.
    auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The line is 36 bytes long, so the limit is 54: the first line fits and the second has room
    // for 18 of its bytes. Only the soft limit is lowered, which allows it to be raised again
    // afterwards.
    small.rlim_cur = line.size() + line.size() / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    a.logEvent("e");
    // Measured before the limit is lifted, while the file is as the failed write left it. Limit
    // and handler apply to the whole process, so they are restored before the expectations run.
    const uintmax_t cut = fs::file_size(record());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(cut, line.size()) << "the half line is cut away";
    EXPECT_EQ(logLinesWith("analytics: cannot write").size(), 1u);
    // This call writes the line that failed as well as its own, which makes three whole lines.
    a.logEvent("e");
    EXPECT_EQ(readFile(record()), line + line + line);
}

// ---- the scenario checks ----

using bhtest::contains;
using bhtest::Outcome;

class AnalyticsScenario : public AnalyticsTest {
protected:
    // Writes the text to a scenario file and runs it over the fixture's content. Without a data
    // folder no record is kept. The file name matters, since messages begin with "t.scenario:" and
    // the line number.
    Outcome run(const std::string& text, const fs::path& dataDir = {}) {
        ScenarioOptions options;
        options.contentDir = content_;
        options.dataDir = dataDir;
        return bhtest::runScenarioText(root_ / "t.scenario", text, options);
    }
};

// Sends level_start (level=3, mode="free") and mix (share=0.1+0.2, label="12").
const char* const kSend =
    "frames 1\n"
    "call AnalyticsTestSender.LevelStart 3\n"
    "call AnalyticsTestSender.Mix\n";
constexpr int kSendLines = 3;

TEST_F(AnalyticsScenario, ChecksMatchNamesTextAndNumbers) {
    // The flag says whether the check should hold. Nine do and ten do not, so the summary must
    // read "9 passed, 10 failed"; a failed check does not stop the ones after it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"expect-event level_start", true},
        {"expect-event level_start level=3", true},
        {"expect-event level_start level=3.0 mode=free", true},
        {"expect-event level_start level=3e0", true},
        {"expect-event mix share=0.3", true},  // within the relative tolerance
        {"expect-event mix label=12", true},
        {"expect-event level_start level=4", false},
        {"expect-event level_start level=3.0001", false},
        {"expect-event level_start mode=Free", false},  // text is compared exactly
        {"expect-event level_start mode=free level=2", false},
        {"expect-event level_start missing=1", false},
        {"expect-event mix label=12.0", false},  // a text parameter is not read as a number
        {"expect-event mix share=zero", false},  // nor a float parameter as text
        {"expect-event level_end", false},
        {"expect-no-event level_end", true},
        {"expect-no-event mix", false},
        {"expect-event-count level_start 1", true},
        {"expect-event-count level_end 0", true},
        {"expect-event-count level_start 2", false},
    };
    std::string text = kSend;
    int failing = 0;
    for (auto& [line, holds] : cases) {
        text += line + "\n";
        failing += holds ? 0 : 1;
    }
    const Outcome o = run(text);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_TRUE(contains(o.out, std::to_string(cases.size() - failing) + " passed, " + std::to_string(failing) + " failed"))
        << o.out;
    // A failing check is reported with its file and line, and a passing one must not appear at
    // all. This ties each result to its own line, which the totals alone could not do.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string where = "t.scenario:" + std::to_string(kSendLines + 1 + i) + ": ";
        EXPECT_EQ(contains(o.out, where), !cases[i].second) << cases[i].first << "\n" << o.out;
    }
}

TEST_F(AnalyticsScenario, FailuresShowWhatWasSent) {
    const Outcome o = run(std::string(kSend) +
                          "expect-event level_start level=4\n"
                          "expect-event level_end\n"
                          "expect-no-event level_start\n"
                          "expect-event-count level_start 2\n"
                          "expect-event-count mix 0\n");
    EXPECT_EQ(o.status, 1);
    const std::string level = "\"level_start\" (level=3, mode=\"free\")";
    const std::string mix = "\"mix\" (share=0.30000000000000004, label=\"12\")";
    // Messages show a number in its shortest form, level=3, where the record writes 3.0, and put
    // text in quotes, so the label "12" is not mistaken for a number. The line break added in the
    // check makes sure nothing follows the message.
    for (const std::string& message : {
             "t.scenario:4: expected the event \"level_start\" with level=4 since the start, found 1 event of that name "
             "without those parameters: " + level,
             "t.scenario:5: expected the event \"level_end\" since the start, found none among 2 events (the last: " + level +
                 "; " + mix + ")",
             "t.scenario:6: expected no event \"level_start\" since the start, found 1 event: " + level,
             "t.scenario:7: expected 2 events \"level_start\" since the start, found 1: " + level,
             "t.scenario:8: expected 0 events \"mix\" since the start, found 1: " + mix,
         })
        EXPECT_TRUE(contains(o.out, message + "\n")) << message << "\n" << o.out;
}

TEST_F(AnalyticsScenario, MarkStartsANewWindow) {
    // No frame passes between the first call and the mark, so the window is cut by the order of
    // events and not by frame number. Level 1 lies before the mark, which makes the last check
    // fail and the other four hold.
    const Outcome o = run(
        "expect-no-event level_start\n"
        "frames 1\n"
        "call AnalyticsTestSender.LevelStart 1\n"
        "mark\n"
        "expect-no-event level_start\n"
        "call AnalyticsTestSender.LevelStart 2\n"
        "call AnalyticsTestSender.LevelStart 5\n"
        "expect-event-count level_start 2\n"
        "expect-event level_start level=2\n"
        "expect-event level_start level=1\n");  // sent before the mark
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(contains(o.out, "4 passed, 1 failed")) << o.out;
    // The nearest come first: both miss the one parameter asked for, so they stay in order.
    EXPECT_TRUE(contains(o.out, "t.scenario:10: expected the event \"level_start\" with level=1 since the mark at line 4, "
                                "found 2 events of that name without those parameters: \"level_start\" (level=2, "
                                "mode=\"free\"); \"level_start\" (level=5, mode=\"free\")\n"))
        << o.out;
}

TEST_F(AnalyticsScenario, TheClosestEventsAreShownFirst) {
    std::string text = "frames 1\n";
    for (int level : {1, 2, 3, 4}) text += "call AnalyticsTestSender.LevelStart " + std::to_string(level) + "\n";
    // Level 4 matches one of the two parameters and the others match none, so it moves to the
    // front. The rest keep the order in which they were sent, and after three events the list is
    // cut, leaving level 3 as the "1 more".
    text += "expect-event level_start level=4 mode=paid\n";  // only level 4 has one of the two
    const Outcome o = run(text);
    EXPECT_TRUE(contains(o.out, "found 4 events of that name without those parameters: \"level_start\" (level=4, "
                                "mode=\"free\"); \"level_start\" (level=1, mode=\"free\"); \"level_start\" (level=2, "
                                "mode=\"free\"); and 1 more\n"))
        << o.out;
}

TEST_F(AnalyticsScenario, MalformedArgumentsAreRefusedAtParse) {
    // An empty message means the line must parse. A parameter is split at its first '=', so "a==b"
    // gives a the value "=b".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"expect-event x level", "expected a parameter written KEY=VALUE, found \"level\""},
        {"expect-event x a=1 =3", "expected a parameter name before '=', found \"=3\""},
        {"expect-event x", ""},
        {"expect-event x note= a==b", ""},  // an empty value, and a value holding '='
        {"expect-event-count x -1", "expected a count of events of at least 0, found -1"},
        {"expect-event-count x two", "expected a count of events (an integer), found \"two\""},
    };
    for (auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        const auto errors = parseScenario(line, "t.scenario").errors;
        if (message.empty()) {
            // The message after << is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("t.scenario:1: " + message), std::string::npos) << errors[0];
        }
    }
    // Nothing runs when a line is malformed.
    const Outcome o = run("frames 1\ncall AnalyticsTestSender.Mix\nexpect-event mix share\n", data_);
    // Status 2 stands for a scenario that could not be parsed, as opposed to 1 for one that ran
    // and had failing checks.
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(AnalyticsScenario, TheRecordIsTheSameOnEveryRun) {
    const std::string text =
        "call AnalyticsTestSender.Collect\n" + std::string(kSend) + "frames 5\ncall AnalyticsTestSender.LevelStart 4\n";
    std::vector<std::string> records;
    // Each run gets its own folder because a record is appended to; in a shared one the second run
    // would add to the first run's lines.
    for (const char* folder : {"a", "b"}) {
        const Outcome o = run(text, root_ / folder);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        records.push_back(readFile(root_ / folder / "analytics.jsonl"));
    }
    // The script runs one frame before the first two events and five more before the last, hence
    // frames 1, 1 and 6. With nothing but frame numbers for time, the two files can be compared
    // byte for byte.
    EXPECT_EQ(records[0],
              "{\"frame\":1,\"event\":\"level_start\",\"params\":{\"level\":3.0,\"mode\":\"free\"}}\n"
              "{\"frame\":1,\"event\":\"mix\",\"params\":{\"share\":0.30000000000000004,\"label\":\"12\"}}\n"
              "{\"frame\":6,\"event\":\"level_start\",\"params\":{\"level\":4.0,\"mode\":\"free\"}}\n");
    EXPECT_EQ(records[0], records[1]);
}

}  // namespace
}  // namespace bh
