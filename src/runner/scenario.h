// The scenario runner: reads a scenario file (the game's QA language), starts the game headless or in
// a 1280 x 720 window and runs the file's commands against it. In a window every frame is drawn
// (and its sound played) one engine frame per drawn frame on the fixed clock, never paced by real
// time, and the devices feed nothing: the same file gives the same run either way.
//
// A run has three stages:
//   1. The whole file is parsed. Any malformed line (unknown command, wrong arguments, a set-up
//      command after the first time command, a command whose subsystem is missing) is reported as
//      "FILE:LINE: what was expected, what was found" and nothing runs (exit status 2).
//   2. The set-up lines (store-*, mode, seed, start, and `ads` lines before the first time command)
//      run before the game starts, in file order; the store is saved; the game boots.
//   3. Every other line runs in file order. Failed checks print "FILE:LINE: ..."; the run ends
//      with "N passed, N failed".
//
// Commands live in one table. A subsystem adds its own commands with registerScenarioCommand
// (call it from the subsystem's registration code, reached from registerAllTypes()); until then a
// placeholder refuses the command at parse time, naming the missing subsystem.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine.h"
#include "platform/touch_input.h"

namespace bh {

class Window;

struct ScenarioOptions {
    std::filesystem::path file;
    /// Folder of the settings store, log and analytics record; empty: a new temporary folder,
    /// removed at the end of the run.
    std::filesystem::path dataDir;
    /// Seed of the game's random numbers; when set it overrides the file's `seed` line. Without
    /// either the seed is 1.
    std::optional<uint32_t> seed;
    /// Also print the game's log lines to standard error as they are written.
    bool echoLog = false;
    /// false: the run opens a 1280 x 720 window with sound (exit status 2 when it cannot).
    bool headless = true;
    std::filesystem::path contentDir = BACKHOE_CONTENT_DIR;
};

/// Runs a scenario file. Returns the exit status: 0 every check held, 1 at least one check failed,
/// 2 the file could not be read, a line is malformed, or the content failed to load.
int runScenario(const ScenarioOptions& options);

// ---------------------------------------------------------------------------------------------
// Parsing

/// A malformed line; the text reads "what was expected, what was found".
struct ScenarioSyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The words of one line, comments and quotes removed.
struct ScenarioTokens {
    std::vector<std::string> words;
    /// A `#` directly followed by text cut the line short: a tag path written without quotes.
    bool taggedComment = false;
};

/// Splits one line: blanks separate words, `"..."` holds blanks and `#` (with \" and \\ inside),
/// `#` outside quotes starts a comment. Throws ScenarioSyntaxError.
ScenarioTokens tokenizeScenarioLine(std::string_view line);

/// Strict number syntax of scenario files: decimal, optional sign, fraction and exponent.
/// Each throws ScenarioSyntaxError naming `what` ("a number of frames", ...).
int64_t scenarioInteger(const std::string& text, const std::string& what,
                        int64_t min = std::numeric_limits<int64_t>::min(),
                        int64_t max = std::numeric_limits<int64_t>::max());
double scenarioNumber(const std::string& text, const std::string& what);
bool scenarioBool(const std::string& text, const std::string& what);
KeyCode scenarioKey(const std::string& text);

/// A path to a scene object, as written in scenario files:
///   /NAME/STEP...   TYPE.FIELD/STEP...   TYPE.FIELD[I]/STEP...   #TAG/STEP...
/// with steps NAME (first child of that name) or @I (child number I). A field head may name the
/// object whose component it reads: PATH:TYPE.FIELD/STEP... (the first TYPE on that object).
struct ScenarioPath {
    enum class Head { Root, Field, Tag };
    struct Step {
        std::string name;  // empty when `index` is used
        int64_t index = -1;
    };
    Head head = Head::Root;
    std::string name;                   // root name or tag
    const TypeInfo* type = nullptr;     // Field heads
    const FieldInfo* field = nullptr;   // Field heads: a reference or list-of-references field
    int64_t index = -1;                 // Field heads: list element, -1 for a single reference
    std::vector<Step> steps;
    std::string text;                   // as written
    /// Field heads: the object whose first TYPE component holds the field (PATH:TYPE.FIELD), or
    /// null for the first TYPE in the loaded scenes.
    std::shared_ptr<const ScenarioPath> on;
};

/// Splits "PATH:TYPE.FIELD..." at the colon before the type: {PATH, TYPE.FIELD...}, or {"", text}
/// when the text names no object.
std::pair<std::string, std::string> splitObjectPrefix(const std::string& text);

/// Parses a path; type and field names are checked against the registry.
ScenarioPath parseScenarioPath(const std::string& text);

class ScenarioRun;
/// The work of one parsed line, run when its turn comes.
using ScenarioAction = std::function<void(ScenarioRun&)>;

struct ScenarioStep {
    int line = 0;
    std::string command;
    ScenarioAction action;
};

/// A parsed file: what runs before the game starts, what runs after, and the run-wide settings.
struct ScenarioPlan {
    std::string file;
    std::vector<ScenarioStep> setUp;
    std::vector<ScenarioStep> steps;
    std::optional<std::string> startScene;
    int startLine = 0;
    std::optional<uint32_t> seed;
    int seedLine = 0;
};

/// The arguments of one line, given to a command's parser.
struct ScenarioArgs {
    std::string command;
    std::vector<std::string> args;  // without the command name
    int line = 0;
    ScenarioPlan* plan = nullptr;   // run-wide settings (`start`, `seed`)
    size_t size() const { return args.size(); }
    const std::string& operator[](size_t i) const { return args.at(i); }
};

/// Checks a line's arguments and returns its action; throws ScenarioSyntaxError when malformed.
using ScenarioParser = std::function<ScenarioAction(const ScenarioArgs&)>;

enum class ScenarioPhase {
    SetUp,     // only before the first time command; runs before the game starts
    Anywhere,  // before the first time command it runs with the set-up, later in its turn
    Time,      // lets frames pass
    Step,      // any other command: runs in its turn once the game has started
};

struct ScenarioCommand {
    std::string name;
    /// How the command is written, for messages: "run SECONDS".
    std::string usage;
    ScenarioPhase phase = ScenarioPhase::Step;
    size_t minArgs = 0;
    size_t maxArgs = 0;
    /// Empty for a placeholder of a missing subsystem.
    ScenarioParser parse;
    /// The missing subsystem a placeholder names ("the ad service").
    std::string missing;
};

/// Adds a command, or replaces the placeholder of a missing subsystem. Registering a name that
/// already has a working command is a programming error (std::logic_error).
void registerScenarioCommand(ScenarioCommand command);
/// The command of that name, or nullptr.
const ScenarioCommand* findScenarioCommand(const std::string& name);
/// Names of every command, sorted.
std::vector<std::string> scenarioCommandNames();

/// Called when the run starts (before set-up) and at every `mark`: later log and event checks look
/// only at what comes after. Handlers keep their position in ScenarioRun::state<T>().
void registerScenarioMarkHandler(std::function<void(ScenarioRun&)> handler);

struct ScenarioParseResult {
    ScenarioPlan plan;
    std::vector<std::string> errors;  // "FILE:LINE: ...", in line order; empty when well-formed
};

/// Parses a whole file. The registry must be filled (registerAllTypes()).
ScenarioParseResult parseScenario(std::string_view text, const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// Running

/// The running scenario, as command actions see it.
class ScenarioRun {
public:
    ScenarioRun(std::string file, Engine& engine);

    Engine& engine() { return *engine_; }
    const std::string& file() const { return file_; }
    /// The line being run (0 outside lines).
    int line() const { return line_; }
    void setLine(int line) { line_ = line; }
    /// Whether the game has booted (false while set-up lines run).
    bool started() const { return started_; }
    /// The window of a windowed run, null in a headless one. With a window each frame() also
    /// plays the frame's sound, handles the window's events and draws the frame.
    Window* window() { return window_; }
    void setWindow(Window* w) { window_ = w; }
    void setStarted() { started_ = true; }

    // ---- results ----
    /// A check held.
    void pass() { ++passed_; }
    /// A check failed, or an action could not be done: prints "FILE:LINE: message".
    void fail(const std::string& message);
    /// pass() when `ok`, else fail(message()).
    void check(bool ok, const std::function<std::string()>& message);
    int passed() const { return passed_; }
    int failed() const { return failed_; }

    /// Prints a line on standard output at once.
    void print(const std::string& text);

    // ---- time and input ----
    /// Lets one frame pass; false (and nothing happens) once the game has quit.
    bool frame();
    /// Lets up to `n` frames pass; returns how many did.
    int64_t advance(int64_t n);
    /// Holds or releases a key now (cancels a pending tap release of that key).
    void setKey(KeyCode key, bool down);
    /// Key down before the next frame, up before the frame after.
    void tap(KeyCode key);

    // ---- log window ----
    /// Later log and event checks see only what comes after this point.
    void mark();
    /// Number of the first log line of the window (Log::line).
    uint64_t logMark() const { return logMark_; }
    /// "since the start" or "since the mark at line N", for messages.
    std::string windowText() const;

    // ---- objects ----
    /// The object on `path`, or nullptr with `why` telling where the path stopped.
    SceneObject* resolve(const ScenarioPath& path, std::string& why);

    /// Per-run state of a command family (created on first use).
    template <class T>
    T& state() {
        auto& slot = states_[typeid(T)];
        if (!slot.has_value()) slot = std::make_shared<T>();
        return *std::any_cast<std::shared_ptr<T>&>(slot);
    }

private:
    void checkContentLoads();

    /// With a window: sound, events and the drawn frame after an engine frame.
    void showFrame();

    Engine* engine_;
    Window* window_ = nullptr;
    bool windowClosedNoted_ = false;
    std::string file_;
    uint64_t seenContentFailures_ = 0;
    int line_ = 0;
    bool started_ = false;
    int passed_ = 0, failed_ = 0;
    uint64_t logMark_ = 0;
    int markLine_ = 0;
    bool quitNoted_ = false;
    std::vector<KeyCode> pendingReleases_;
    std::map<std::type_index, std::any> states_;
};

}  // namespace bh
