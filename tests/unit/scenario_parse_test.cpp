// Reading scenario files: tokens, numbers, paths, field values, the command table and the whole
// file, without running anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/scenario.h"
#include "runner/scenario_internal.h"

namespace bh {
namespace {

// A component with reference fields, for paths that start at a field.
class ScenarioPathHolder : public Component {
public:
    // The three fields cover the kinds a path can meet: a single reference, a list of references
    // that needs an element number, and a plain number that cannot start a path.
    Ref<SceneObject> target;
    std::vector<Ref<SceneObject>> items;
    int count = 0;
    // The names given here are the ones used in paths. The refusal of an unknown field lists them
    // in this order, so renaming or reordering them changes an expected message below.
    static void describe(TypeBuilder<ScenarioPathHolder>& t) {
        t.field("target", &ScenarioPathHolder::target);
        t.field("items", &ScenarioPathHolder::items);
        t.field("count", &ScenarioPathHolder::count);
    }
};

class ScenarioParse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerAllTypes();
        // The registry outlives the suite, so when the tests are repeated in one process the type
        // is already there and must not be registered twice.
        if (!Registry::get().find("ScenarioPathHolder")) Registry::get().component<ScenarioPathHolder>("ScenarioPathHolder");
    }
    // The errors of a one-file parse.
    static std::vector<std::string> errorsOf(const std::string& text) { return parseScenario(text, "t.scenario").errors; }
};

// ---- tokens ----

TEST_F(ScenarioParse, TokenizerSplitsQuotesAndComments) {
    // taggedComment is true where an unquoted # starts a comment with text directly behind it, as
    // in #Player. A # followed by a blank or by nothing is an ordinary comment. The parser needs
    // the difference to hint that a tag path was meant and should have been quoted.
    struct Case {
        std::string line;
        std::vector<std::string> words;
        bool taggedComment;
    };
    // Quotes change three things: blanks and # become plain text, a backslash escapes a quote or
    // another backslash, and "" yields an empty word instead of none. A comment may begin right
    // after a closing quote, although other text there is refused.
    const std::vector<Case> cases = {
        {"run 1", {"run", "1"}, false},
        {" \t frames\t 3  ", {"frames", "3"}, false},
        {"echo \"a b\"  # trailing note", {"echo", "a b"}, false},
        {R"(echo "say \"hi\" \\ ok")", {"echo", R"(say "hi" \ ok)"}, false},
        {"echo \"\"", {"echo", ""}, false},
        {"echo \"#Player/Arm\"", {"echo", "#Player/Arm"}, false},
        {"echo \"x\"# note", {"echo", "x"}, false},
        {"echo Grüße", {"echo", "Grüße"}, false},
        {"echo C:\\temp", {"echo", "C:\\temp"}, false},  // backslashes are plain outside quotes
        {"# a whole-line comment", {}, false},
        {"", {}, false},
        {"expect-active #Player true", {"expect-active"}, true},
        {"frames 3 #", {"frames", "3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScenarioTokens t = tokenizeScenarioLine(c.line);
        EXPECT_EQ(t.words, c.words);
        EXPECT_EQ(t.taggedComment, c.taggedComment);
    }
}

TEST_F(ScenarioParse, TokenizerRefusesBrokenQuotingAndEncoding) {
    // The column in the message counts bytes from 1: "echo " takes five, so the bad byte is at 6.
    // There 0xC3 announces a second byte that 0x28 cannot be.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"echo \"abc", "expected a closing double quote"},
        {"echo \"abc\\", "expected a closing double quote"},
        {"echo \"a\\n\"", "expected \\\" or \\\\ inside double quotes, found \\n"},
        {"echo \"a\"b", "expected a blank after the closing double quote"},
        {"echo a\"b\"", "expected a double quote only at the start of an argument"},
        {"echo \xC3\x28", "expected UTF-8 text, found the byte 0xC3 at column 6"},
        {"echo \xE9t\xE9", "expected UTF-8 text"},       // Latin-1
        {"echo \xC0\xAF", "expected UTF-8 text"},        // overlong form
        {"echo \xED\xA0\x80", "expected UTF-8 text"},    // surrogate
    };
    for (auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        // A plain EXPECT_THROW could not look at the message, so the exception is caught by hand
        // and a line that does not throw is reported as accepted.
        try {
            tokenizeScenarioLine(line);
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioSyntaxError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// ---- numbers ----

TEST_F(ScenarioParse, NumbersAreStrictDecimals) {
    EXPECT_EQ(scenarioInteger("0", "n"), 0);
    EXPECT_EQ(scenarioInteger("-12", "n"), -12);
    EXPECT_EQ(scenarioInteger("+7", "n"), 7);
    // The last two arguments are the lowest and highest allowed value, both included, so a range
    // from 5 to 5 still admits 5. Without them the small numbers above pass, negative ones too.
    EXPECT_EQ(scenarioInteger("5", "n", 5, 5), 5);
    // One sign is allowed, two are not, and blanks are not trimmed. The twenty digits do not fit
    // the integer type and must be refused, not cut down to its largest value.
    for (const char* bad : {"", "1.0", "1e3", "+-1", "--1", "0x10", " 1", "1 ", "99999999999999999999"})
        EXPECT_THROW(scenarioInteger(bad, "n"), ScenarioSyntaxError) << bad;
    EXPECT_THROW(scenarioInteger("-1", "n", 0), ScenarioSyntaxError);
    EXPECT_THROW(scenarioInteger("6", "n", 0, 5), ScenarioSyntaxError);

    EXPECT_DOUBLE_EQ(scenarioNumber("0.05", "x"), 0.05);
    EXPECT_DOUBLE_EQ(scenarioNumber("1e-3", "x"), 0.001);
    EXPECT_DOUBLE_EQ(scenarioNumber("-1", "x"), -1.0);
    EXPECT_DOUBLE_EQ(scenarioNumber(".5", "x"), 0.5);
    EXPECT_DOUBLE_EQ(scenarioNumber("5.", "x"), 5.0);
    EXPECT_DOUBLE_EQ(scenarioNumber("+1E+2", "x"), 100.0);
    // Hexadecimal, inf and nan are forms that the C library's number reader takes, but a scenario
    // must not. 1e999 is well formed yet beyond the range of a double, and a comma is no decimal
    // point.
    for (const char* bad : {"", ".", "abc", "1e", "1e+", "0x10", "inf", "nan", "1e999", "1,5", "--1", "1..2"})
        EXPECT_THROW(scenarioNumber(bad, "x"), ScenarioSyntaxError) << bad;

    EXPECT_TRUE(scenarioBool("true", "b"));
    EXPECT_FALSE(scenarioBool("false", "b"));
    for (const char* bad : {"True", "1", "yes", ""}) EXPECT_THROW(scenarioBool(bad, "b"), ScenarioSyntaxError) << bad;
}

// ---- paths ----

TEST_F(ScenarioParse, PathsOfEveryForm) {
    // The first name goes into the head and only what follows becomes steps, so this path has two
    // steps and not three. A step has either a name or, after @, a child number; the name is left
    // empty for the latter.
    ScenarioPath p = parseScenarioPath("/Canvas/Panel/@2");
    EXPECT_EQ(p.head, ScenarioPath::Head::Root);
    EXPECT_EQ(p.name, "Canvas");
    ASSERT_EQ(p.steps.size(), 2u);
    EXPECT_EQ(p.steps[0].name, "Panel");
    EXPECT_TRUE(p.steps[1].name.empty());
    EXPECT_EQ(p.steps[1].index, 2);

    p = parseScenarioPath("#Player/Arm");
    EXPECT_EQ(p.head, ScenarioPath::Head::Tag);
    EXPECT_EQ(p.name, "Player");
    ASSERT_EQ(p.steps.size(), 1u);

    p = parseScenarioPath("ScenarioPathHolder.target/@0/@1");
    EXPECT_EQ(p.head, ScenarioPath::Head::Field);
    ASSERT_NE(p.field, nullptr);
    EXPECT_EQ(p.field->name, "target");
    // An index of -1 says that the field was written without an element number, which keeps it
    // apart from element 0 of a list.
    EXPECT_EQ(p.index, -1);
    EXPECT_EQ(p.steps.size(), 2u);

    p = parseScenarioPath("ScenarioPathHolder.items[3]/lock");
    EXPECT_EQ(p.index, 3);
    EXPECT_EQ(p.steps.at(0).name, "lock");

    p = parseScenarioPath("/Level 1");  // names may hold blanks (quoted on the line)
    EXPECT_EQ(p.name, "Level 1");

    // The field of the component on a given object; names on the object's path may hold colons.
    p = parseScenarioPath("/Level 1/A:B:ScenarioPathHolder.items[1]/lock");
    EXPECT_EQ(p.head, ScenarioPath::Head::Field);
    EXPECT_EQ(p.index, 1);
    ASSERT_EQ(p.steps.size(), 1u);
    EXPECT_EQ(p.steps[0].name, "lock");
    // The last colon separates the object from the component type, so the object here is named
    // A:B. The part before that colon is parsed into a path of its own, held in on, while steps
    // keeps only what comes after the field.
    ASSERT_NE(p.on, nullptr);
    EXPECT_EQ(p.on->text, "/Level 1/A:B");
    EXPECT_EQ(p.on->steps.at(0).name, "A:B");
}

TEST_F(ScenarioParse, MalformedPathsAreRefused) {
    // The list of known fields ends with enabled, which describe does not name, so a component has
    // it without registering it. Preferences is a registered type too, but after an object's path
    // only a component type will do. The object's own path follows the same rules, as the empty
    // step in the last case shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "found an empty argument"},
        {"/", "expected a root name after /"},
        {"#", "expected a tag after #"},
        {"Canvas", "expected a path (/NAME/..."},
        {"/A//B", "empty step"},
        {"/A/", "empty step"},
        {"/A/@x", "expected a child number after @"},
        {"/A/@-1", "expected a child number after @"},
        {"/A/@", "expected a child number after @"},
        {"Nope.target", "expected a registered type before the dot, found \"Nope\""},
        {"ScenarioPathHolder.nope", "expected a field of ScenarioPathHolder (target, items, count, enabled)"},
        {"ScenarioPathHolder.count", "expected a reference field at the start of a path"},
        {"ScenarioPathHolder.items/x", "expected an element number for the list"},
        {"ScenarioPathHolder.target[0]", "expected no element number"},
        {"ScenarioPathHolder.items[x]", "an element number"},
        {"ScenarioPathHolder.items[1", "closing ]"},
        {"/A:Preferences.Cash", "expected a component type after \"/A:\""},
        {"/A//B:ScenarioPathHolder.target", "empty step"},
    };
    for (auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            parseScenarioPath(text);
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioSyntaxError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// ---- lines ----

TEST_F(ScenarioParse, LinesAreCheckedAgainstTheirCommand) {
    // Each line alone; an empty message means it must be accepted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"expect-logg x", "expected a command, found \"expect-logg\" (did you mean expect-log?)"},
        {"bulldoze", "expected a command, found \"bulldoze\""},
        {"run", "expected run SECONDS with 1 argument, found 0 arguments"},
        {"run 1 2", "found 2 arguments (write an argument containing blanks in double quotes)"},
        {"run -1", "at least 0"},
        {"frames 1.5", "expected a count of frames (an integer)"},
        {"expect-field Text.fontSize", "with 2 or 3 arguments, found 1 argument"},
        {"move /A 1 2 3 4", "with 4 or 7 arguments, found 5"},
        {"move /A 1 2 3 0 90 0", ""},
        {"expect-active #Player true", "(# starts a comment: write a tag path in double quotes, \"#TAG\")"},
        {"expect-active \"#Player\" true", ""},
        {"expect-active /A maybe", "true or false"},
        {"key-down Hyper", "expected a key code name"},
        {"tap Alpha7", ""},
        {"store-int Cash 2147483648", "from -2147483648 to 2147483647"},
        {"expect-int Cash x", "an integer"},
        {"expect-field Text.fontSize 12", ""},
        {"expect-field Text.fontSize 1.5", "expected a value for Text.fontSize (an integer)"},
        {"expect-field Image.fillAmount 0.25 0.01", ""},
        {"expect-field Image.fillAmount 0.25 -1", "expected a tolerance of at least 0"},
        {"expect-field Image.fillAmount half", "a number"},
        {"expect-field Canvas.enabled false", ""},
        {"expect-field Canvas.enabled 0", "true or false"},
        {"expect-field Image.color \"1 0.5 0\"", ""},
        {"expect-field Image.color \"[1, 0.5, 0, 1]\"", ""},
        {"expect-field Image.color \"1 0\"", "expected 3 or 4 numbers for Image.color"},
        {"expect-field UiRect.pivot \"0.5 0.5\"", ""},
        {"expect-field UiRect.pivot \"0.5 0.5 0\"", "expected 2 numbers"},
        {"set-field Image.imageType Filled", ""},
        {"set-field Image.imageType 1", ""},
        {"expect-field Button.onClick \"[\"", "written as JSON"},
        {"expect-field Button.onClick \"[]\"", ""},
        {"expect-field ScenarioPathHolder.target /A/B", ""},
        {"expect-field ScenarioPathHolder.target null", ""},
        {"expect-field ScenarioPathHolder.target A", "expected a path"},
        {"set-field Text.nope 1", "expected a field of Text"},
        {"print Text.text", ""},
        {"call AudioSource.Play", ""},
        {"call AudioSource.Play 1", "expected no argument for AudioSource.Play"},
        {"call AudioSource.Jump", "expected an operation of AudioSource (Play, Stop)"},
        {"call Play", "expected TYPE.OPERATION"},
        {"expect-enabled /A Nope true", "expected a registered component type"},
        {"expect-log-count x -1", "at least 0"},
        {"start A\nstart B", "expected one start line, found a second (the first is at line 1)"},
        {"seed 1\nseed 2", "expected one seed line"},
        {"seed -1", "from 0 to 4294967295"},
    };
    // Values are checked against the registered type of the field while parsing, so a 1.5 for the
    // integer Text.fontSize is refused before any scene exists. In the two cases of two lines the
    // first line is valid and the second is the one at fault.
    for (auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        auto errors = errorsOf(line);
        if (message.empty()) {
            // The message is evaluated only when the assertion fails, and then the list has at
            // least one entry, so front() is not called on an empty list.
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            // Exactly one error: a bad line stops at its first problem and does not add follow-up
            // messages.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(message), std::string::npos) << errors[0];
        }
    }
}

// A command whose subsystem is absent is still in the table, but without a parse function. Using
// it gives an error that names the subsystem, which tells more than an unknown command would.
TEST_F(ScenarioParse, MissingSubsystemsAreNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pointer 10 20", "pointer input"},
        {"screenshot a.png", "the renderer"},
    };
    for (auto& [line, subsystem] : cases) {
        SCOPED_TRACE(line);
        // The command's name is everything before the first blank, so "pointer 10 20" looks up
        // pointer.
        const ScenarioCommand* cmd = findScenarioCommand(line.substr(0, line.find(' ')));
        ASSERT_NE(cmd, nullptr);
        if (cmd->parse) continue;  // that subsystem has been built since
        auto errors = errorsOf(line);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("it needs " + subsystem + ", which is not part of this build yet"), std::string::npos)
            << errors[0];
    }
    // The mode command depends on a registered type with the static field ModeSelect, not on a
    // parse function alone. The test asks the registry first and expects success or the matching
    // error accordingly.
    const TypeInfo* modes = Registry::get().find("ModeSelection");
    auto errors = errorsOf("mode 2");
    if (modes && modes->staticField("ModeSelect")) {
        EXPECT_TRUE(errors.empty());
    } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("the mode selection screen"), std::string::npos) << errors[0];
    }
}

// ---- the whole file ----

TEST_F(ScenarioParse, SetUpRunsFirstAndEveryMalformedLineIsReported) {
    ScenarioParseResult r = parseScenario(
        "\xEF\xBB\xBF# a scenario\r\n"
        "echo before\r\n"
        "start MainMenu\r\n"
        "seed 7\r\n"
        "store-int Cash 5\r\n"
        "\r\n"
        "frames 2   # time starts here\r\n"
        "echo after\r\n",
        "s.scenario");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.plan.startScene, "MainMenu");
    EXPECT_EQ(r.plan.startLine, 3);
    EXPECT_EQ(r.plan.seed, 7u);
    // Only store-int lands in the set-up. The start and seed lines become fields of the plan, and
    // echo stays a step although it stands before the first time command.
    ASSERT_EQ(r.plan.setUp.size(), 1u);
    EXPECT_EQ(r.plan.setUp[0].command, "store-int");
    std::vector<int> lines;
    for (auto& s : r.plan.steps) lines.push_back(s.line);
    // Blank and comment lines count, so the steps keep the numbers they have in the file: echo on
    // 2, frames on 7 and echo on 8.
    EXPECT_EQ(lines, (std::vector<int>{2, 7, 8}));

    r = parseScenario("frames 1\nbulldoze\necho ok\nstore-int A 1\necho \"open\n", "s.scenario");
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0].rfind("s.scenario:2: ", 0), 0u) << r.errors[0];
    EXPECT_EQ(r.errors[1],
              "s.scenario:4: expected the set-up command store-int before the first time command (frames at line 1), "
              "found it after");
    EXPECT_EQ(r.errors[2].rfind("s.scenario:5: ", 0), 0u) << r.errors[2];
}

TEST_F(ScenarioParse, RegisteredCommandsReplacePlaceholdersAndObeyTheirPhase) {
    // A placeholder has a name, usage and argument count but no parse function; its missing text
    // says what the command is waiting for.
    ScenarioCommand placeholder;
    placeholder.name = "test-network";
    placeholder.usage = "test-network MODE";
    placeholder.phase = ScenarioPhase::Anywhere;
    placeholder.minArgs = placeholder.maxArgs = 1;
    placeholder.missing = "the test network";
    if (!findScenarioCommand("test-network")) registerScenarioCommand(placeholder);
    // The command table is shared by the whole process. On a repeated run the real command is
    // already in place, so the steps that need the placeholder are skipped and only the phase
    // checks below run again.
    if (!findScenarioCommand("test-network")->parse) {
        auto errors = errorsOf("test-network up");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("it needs the test network"), std::string::npos);

        ScenarioCommand real = placeholder;
        real.missing.clear();
        // The argument is checked while the file is parsed, and the returned action would be
        // called when the scenario runs. It does nothing here because this test only parses.
        real.parse = [](const ScenarioArgs& a) -> ScenarioAction {
            if (a[0] != "up" && a[0] != "down") throw ScenarioSyntaxError("expected up or down, found " + a[0]);
            return [](ScenarioRun&) {};
        };
        registerScenarioCommand(real);
        // Only a placeholder can be replaced. Registering over a command that already has its
        // parse function throws, so two implementations cannot silently displace each other.
        EXPECT_THROW(registerScenarioCommand(real), std::logic_error);
    }

    // Before the first time command it joins the set-up; after it, it runs in its turn.
    ScenarioParseResult r = parseScenario("test-network up\nframes 1\ntest-network down\ntest-network sideways", "n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "n:4: expected up or down, found sideways");
    ASSERT_EQ(r.plan.setUp.size(), 1u);
    EXPECT_EQ(r.plan.setUp[0].line, 1);
    ASSERT_EQ(r.plan.steps.size(), 2u);
    EXPECT_EQ(r.plan.steps[1].line, 3);
}

// ---- printed values ----

TEST_F(ScenarioParse, ValuesPrintPlainly) {
    using scenario_detail::formatNumber;
    using scenario_detail::formatValue;
    // As a double, 0.1f is about 0.100000001, yet it must print as 0.1, the short text that names
    // the same float. One third is not a float value and shows nine digits instead.
    EXPECT_EQ(formatNumber(static_cast<double>(0.1f)), "0.1");
    EXPECT_EQ(formatNumber(50.0), "50");
    EXPECT_EQ(formatNumber(-2.5), "-2.5");
    EXPECT_EQ(formatNumber(1.0 / 3.0), "0.333333333");
    EXPECT_EQ(formatNumber(static_cast<double>(123456.789f)), "123456.79");
    EXPECT_EQ(formatValue(Json(1200)), "1200");
    EXPECT_EQ(formatValue(Json(true)), "true");
    EXPECT_EQ(formatValue(Json(nullptr)), "null");
    // Text on its own prints without quotes, but inside a list it keeps them, so that "a" can be
    // told from a number or a word like true.
    EXPECT_EQ(formatValue(Json("two words")), "two words");
    EXPECT_EQ(formatValue(Json::array({1, 0.5f, "a"})), "[1, 0.5, \"a\"]");
}

TEST_F(ScenarioParse, ValuesMatchWithinTolerance) {
    using scenario_detail::angleDistance;
    using scenario_detail::valuesMatch;
    // 0.1f differs from 0.1 by about 1.5e-9, far inside the tolerance, so a decimal written in a
    // scenario matches a field stored as a float. The next pair is 0.002 apart and fails.
    EXPECT_TRUE(valuesMatch(Json(0.1), Json(static_cast<double>(0.1f)), 0.001));
    EXPECT_FALSE(valuesMatch(Json(0.1), Json(0.102), 0.001));
    EXPECT_TRUE(valuesMatch(Json(5), Json(5), 0));
    EXPECT_FALSE(valuesMatch(Json(5), Json(6), 0.001));
    // The tolerance applies to each element by itself, and lists of different length do not match
    // however large it is.
    EXPECT_TRUE(valuesMatch(Json::array({1, 2, 3}), Json::array({1.0005, 2, 3}), 0.001));
    EXPECT_FALSE(valuesMatch(Json::array({1, 2, 3}), Json::array({1, 2}), 0.001));
    // Tolerance is for numbers only. Even at 1 it does not make "a" equal "A", nor true equal 1,
    // since those are values of different kinds.
    EXPECT_FALSE(valuesMatch(Json("a"), Json("A"), 1));
    EXPECT_FALSE(valuesMatch(Json(true), Json(1), 1));
    // The distance is taken the short way round the circle: from 10 to 350 it is 20 degrees and
    // not 340, and -90 and 270 are the same direction. The small margin allows for rounding in the
    // subtraction.
    EXPECT_NEAR(angleDistance(359.995, 0.0), 0.005, 1e-9);
    EXPECT_NEAR(angleDistance(-90.0, 270.0), 0.0, 1e-9);
    EXPECT_NEAR(angleDistance(10.0, 350.0), 20.0, 1e-9);
}

}  // namespace
}  // namespace bh
