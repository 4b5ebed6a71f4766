// Running a parsed scenario: the run's state as commands see it, and the run from start to summary.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/display/window.h"
#include "platform/engine/content.h"
#include "platform/settings_store.h"
#include "runner/scenario.h"
#include "runner/scenario_internal.h"

namespace bh {

namespace fs = std::filesystem;
using namespace scenario_detail;

// ---- ScenarioRun ----

ScenarioRun::ScenarioRun(std::string file, Engine& engine) : engine_(&engine), file_(std::move(file)) {
    engine_->log().keepFrom(0);  // the checks see every line since the start, or since the last mark
}

// Counts and prints the failure but does not throw, so the command and the run continue unless the
// caller stops them.
void ScenarioRun::fail(const std::string& message) {
    ++failed_;
    std::cout << file_ << ':' << line_ << ": " << message << std::endl;
}

// The message is a function so that its text is built only when the check fails.
void ScenarioRun::check(bool ok, const std::function<std::string()>& message) {
    if (ok) pass();
    else fail(message());
}

void ScenarioRun::print(const std::string& text) { std::cout << text << std::endl; }

// Passes one frame, or returns false without running one once the game has asked to quit. The
// notice is printed the first time only, however many later lines ask for frames.
bool ScenarioRun::frame() {
    if (engine_->quitRequested()) {
        if (!quitNoted_) {
            quitNoted_ = true;
            print(file_ + ":" + std::to_string(line_) + ": the game has quit; no more frames pass");
        }
        return false;
    }
    // Errors raised inside a frame are turned into the two types that runStep treats as the end of
    // the run. As plain exceptions they would count as one failed line, and the run would go on
    // with a broken game.
    try {
        if (window_) window_->beginFrame();
        engine_->frame();
    } catch (const ContentError& e) {
        throw ContentFailure{e.message()};
    } catch (const std::exception& e) {
        throw EngineFailure{e.what()};
    }
    // Some load failures are recorded by the engine instead of thrown, so its counter is checked
    // after the frame.
    checkContentLoads();
    // Keys tapped before this frame go up before the next one.
    auto releases = std::move(pendingReleases_);
    // A moved-from vector is not guaranteed to be empty, so it is cleared explicitly; otherwise
    // old releases could be applied again after a later frame.
    pendingReleases_.clear();
    for (KeyCode k : releases) engine_->input().setKey(k, false);
    // Called with the keys already released, and only in a windowed run, so showFrame can rely on
    // window_.
    if (window_) showFrame();
    return true;
}

void ScenarioRun::showFrame() {
    try {
        window_->endFrame();
        // pollEvents stands first so that it runs on every frame; the flag limits the notice and
        // the quit request to the first time.
        if (!window_->pollEvents() && !windowClosedNoted_) {
            // Closing the window ends the game as it does in play; the remaining lines see it quit.
            windowClosedNoted_ = true;
            print(file_ + ":" + std::to_string(line_) + ": the window was closed; the game quits");
            engine_->requestQuit();
        }
        window_->present();
    } catch (const std::exception& e) {
        throw EngineFailure{std::string("drawing the frame failed: ") + e.what()};
    }
}

void ScenarioRun::checkContentLoads() {
    // A scene that the game asked for and whose content is broken ends the run with status 2.
    if (engine_->contentFailures() == seenContentFailures_) return;
    // The count is stored before throwing, so the same failure is not raised again by a later
    // check.
    seenContentFailures_ = engine_->contentFailures();
    throw ContentFailure{engine_->lastContentError()};
}

// Returns how many frames really passed. That is fewer than n when the game quits on the way, and
// 0 when n is zero or negative.
int64_t ScenarioRun::advance(int64_t n) {
    int64_t done = 0;
    while (done < n && frame()) ++done;
    return done;
}

void ScenarioRun::setKey(KeyCode key, bool down) {
    // An explicit key state overrides an earlier tap. Without this, a key tapped and then held
    // down would be released after the next frame.
    std::erase(pendingReleases_, key);
    engine_->input().setKey(key, down);
}

void ScenarioRun::tap(KeyCode key) {
    engine_->input().setKey(key, true);
    // Tapping a key twice before a frame leaves one release, and the game sees one press that
    // lasts a single frame. A key that was already held is also let go after that frame.
    if (std::find(pendingReleases_.begin(), pendingReleases_.end(), key) == pendingReleases_.end())
        pendingReleases_.push_back(key);
}

void ScenarioRun::mark() {
    // Lines written up to now fall out of the window that later log checks look at. The line of
    // the mark is stored for windowText.
    logMark_ = engine_->log().written();
    engine_->log().keepFrom(logMark_);
    markLine_ = line_;
    runMarkHandlers(*this);
}

std::string ScenarioRun::windowText() const {
    // File lines count from 1, so 0 can stand for "no mark yet".
    return markLine_ == 0 ? "since the start" : "since the mark at line " + std::to_string(markLine_);
}

SceneObject* scenario_detail::objectAtReferencePath(Engine& engine, const std::string& path) {
    // A reference path must be absolute and name at least one object. Anything else, and any name
    // not found on the way down, gives null without an explanation; the caller supplies the text.
    if (path.size() < 2 || path[0] != '/') return nullptr;
    std::vector<std::string> parts;
    std::stringstream ss(path.substr(1));
    for (std::string part; std::getline(ss, part, '/');) parts.push_back(part);
    if (parts.empty()) return nullptr;
    SceneObject* o = engine.rootNamed(parts[0]);
    // The walk stops at the first missing object because o is tested before each step.
    for (size_t i = 1; o && i < parts.size(); ++i) o = o->findChild(parts[i]);
    return o;
}

// Finds the head object first and then follows the steps. On failure it returns null and explains
// it in why; standard exceptions raised on the way become such an explanation too.
SceneObject* ScenarioRun::resolve(const ScenarioPath& path, std::string& why) {
    SceneObject* o = nullptr;
    try {
        switch (path.head) {
        case ScenarioPath::Head::Root:
            o = engine_->rootNamed(path.name);
            if (!o) why = "no root object named \"" + path.name + "\"";
            break;
        case ScenarioPath::Head::Tag:
            o = engine_->findTagged(path.name);
            if (!o) why = "no active object tagged \"" + path.name + "\"";
            break;
        case ScenarioPath::Head::Field: {
            FieldRef ref;
            ref.text = path.type->name + "." + path.field->name;
            ref.type = path.type;
            ref.field = path.field;
            ref.on = path.on;
            FieldTarget target;
            // findFieldTarget supplies the reason itself, so why is left as it set it.
            if (!findFieldTarget(*this, ref, target, why)) return nullptr;
            const int index = static_cast<int>(path.index);
            const std::string label = ref.text + (index >= 0 ? "[" + std::to_string(index) + "]" : "");
            Json written;
            // Tells whether written will be filled by the branch below, so that the field is not
            // written out a second time for the error text.
            const bool haveWritten = !path.field->target;
            if (path.field->target) {
                // A field with a target function gives the object directly; index is negative for
                // a single reference.
                o = path.field->target(target.self, index);
            } else {
                // Properties and static fields give the referenced object's path only.
                written = path.field->write(target.self);
                // Without an index the value itself is the reference. With one, an element past
                // the end becomes a null value, which is not a string, so o stays null and the
                // text is chosen below.
                Json element = index < 0 ? written
                               : (written.is_array() && static_cast<size_t>(index) < written.size()) ? written[index]
                                                                                                      : Json();
                if (element.is_string()) o = objectAtReferencePath(*engine_, element.get<std::string>());
            }
            // Tells an index past the end from an element that is empty: index 5 in a list of 3
            // reports the length, while an empty element within the list "refers to nothing".
            if (!o) {
                if (index >= 0) {
                    if (!haveWritten) written = path.field->write(target.self);
                    if (written.is_array() && static_cast<size_t>(index) >= written.size()) {
                        why = label + " is past the end of the list (" + std::to_string(written.size()) + " elements)";
                        return nullptr;
                    }
                }
                why = label + " refers to nothing";
            }
            break;
        }
        }
        if (!o) return nullptr;
        for (auto& step : path.steps) {
            SceneObject* next = step.name.empty() ? o->child(static_cast<size_t>(step.index)) : o->findChild(step.name);
            if (!next) {
                if (step.name.empty())
                    why = o->path() + " has no child @" + std::to_string(step.index) + ": it has " +
                          std::to_string(o->childCount()) + (o->childCount() == 1 ? " child" : " children");
                else
                    why = o->path() + " has no child named \"" + step.name + "\"";
                return nullptr;
            }
            o = next;
        }
    } catch (const std::exception& e) {
        why = std::string("following the path failed: ") + e.what();
        return nullptr;
    }
    return o;
}

// ---- the run ----

namespace {

bool readWholeFile(const fs::path& file, std::string& text, std::string& error) {
    std::error_code ec;
    // Folders are checked first because on some systems opening one succeeds and only reading
    // fails, with a less helpful message.
    if (fs::is_directory(file, ec)) {
        error = "it is a folder";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file is not an error: inserting nothing sets the fail bit on ss, not on in, so the
    // text is simply empty.
    if (in.bad()) {
        error = "reading failed";
        return false;
    }
    text = ss.str();
    return true;
}

// A new empty folder under the system's temporary folder, removed with this object.
class TempFolder {
public:
    TempFolder() = default;
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() { remove(); }

    bool make(std::string& error) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "backhoe-scenario-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, which
        // afterwards holds the real name.
        if (!::mkdtemp(pattern.data())) {
            error = std::strerror(errno);
            return false;
        }
        // Set only after success, so remove() can never delete a folder that make() did not
        // create.
        path_ = pattern;
        return true;
    }
    // Can be called repeatedly: runScenario calls it at the end and the destructor again. Errors
    // are ignored, so a folder that cannot be deleted stays behind without affecting the result.
    void remove() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
        path_.clear();
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

int runScenario(const ScenarioOptions& options) {
    // From here the order is read, parse, start the engine, open the window, run the set-up steps,
    // boot, run the timed steps, tear down. The result is 0 when nothing failed, 1 when a line
    // failed or a frame broke, and 2 when the run was refused or content did not load.
    registerAllTypes();
    const std::string fileName = options.file.string();
    // Every run ends with its summary line, also one that was refused before or while starting.
    auto refuse = [](int passed, int failed) {
        std::cout << passed << " passed, " << failed << " failed" << std::endl;
        return 2;
    };

    std::string text, readError;
    if (!readWholeFile(options.file, text, readError)) {
        std::cerr << fileName << ": the scenario file cannot be read: " << readError << std::endl;
        return refuse(0, 0);
    }
    ScenarioParseResult parsed = parseScenario(text, fileName);
    // One malformed line is enough to stop everything, so a scenario is never run in part because
    // of a typing error.
    if (!parsed.errors.empty()) {
        for (auto& e : parsed.errors) std::cerr << e << '\n';
        std::cerr << fileName << ": " << parsed.errors.size() << " malformed line" << (parsed.errors.size() == 1 ? "" : "s")
                  << "; nothing was run" << std::endl;
        return refuse(0, 0);
    }
    const ScenarioPlan& plan = parsed.plan;

    // Declared before the engine, so that the engine is gone before the folder is removed.
    TempFolder temp;
    Engine::Options eo;
    eo.contentDir = options.contentDir;
    // The option wins over the seed in the file, and without either the seed is 1.
    eo.seed = options.seed ? *options.seed : plan.seed.value_or(1);
    eo.echoLog = options.echoLog;
    eo.headless = options.headless;
    if (options.dataDir.empty()) {
        std::string err;
        if (!temp.make(err)) {
            std::cerr << fileName << ": no temporary data folder could be made: " << err << std::endl;
            return refuse(0, 0);
        }
        // With a data folder given by the caller, temp stays empty and its removal later does
        // nothing, so that folder is kept.
        eo.dataDir = temp.path();
    } else {
        eo.dataDir = options.dataDir;
    }

    std::unique_ptr<Engine> engine;
    try {
        engine = std::make_unique<Engine>(eo);
    } catch (const std::exception& e) {
        std::cerr << fileName << ": the game could not start: " << e.what() << std::endl;
        return refuse(0, 0);
    }
    // A windowed run draws into a fixed 1280 x 720 window that nothing from outside steers.
    std::unique_ptr<Window> window;
    if (!options.headless) {
        WindowOptions wo = WindowOptions::fixedRun();
        wo.title = "Backhoe - " + options.file.filename().string();
        std::string error;
        window = Window::open(*engine, wo, error);
        if (!window) {
            std::cerr << fileName << ": the scenario's window cannot open: " << error
                      << ". Without a display, run it headless: --headless --scenario FILE" << std::endl;
            return refuse(0, 0);
        }
    }
    ScenarioRun run(fileName, *engine);
    // The run holds a plain pointer that is null in a headless run; frame() tests it before
    // drawing.
    run.setWindow(window.get());

    // The scene name is checked before any step runs, so a wrong name ends the run with nothing
    // carried out.
    if (plan.startScene) {
        const std::string where = fileName + ":" + std::to_string(plan.startLine) + ": ";
        try {
            if (!engine->content().hasScene(*plan.startScene)) {
                std::string names;
                for (auto& n : engine->buildScenes()) names += (names.empty() ? "" : ", ") + n;
                std::cerr << where << "expected a scene of the build list (" << names << "), found \""
                          << *plan.startScene << '"' << std::endl;
                return refuse(run.passed(), run.failed());
            }
        } catch (const ContentError& e) {
            std::cerr << where << "the content failed to load: " << e.message() << std::endl;
            return refuse(run.passed(), run.failed());
        }
    }

    // Runs one line; returns false when the run must end (`status` then says how).
    int status = -1;
    auto runStep = [&](const ScenarioStep& step) {
        run.setLine(step.line);
        try {
            step.action(run);
        } catch (const ContentFailure& f) {
            std::cout << fileName << ':' << step.line << ": the content failed to load: " << f.message << std::endl;
            // A content failure is not counted as a failed line; it shows in the status alone.
            status = 2;
        } catch (const EngineFailure& f) {
            // run.fail counts this, so the final result is 1 through the failure count; setting
            // status is what stops the remaining steps.
            run.fail("the game failed during a frame: " + f.message + "; the run stops here");
            status = 1;
        } catch (const std::exception& e) {
            // A field setter or an operation raised an error: this line failed, the run goes on.
            run.fail(step.command + " failed: " + std::string(e.what()));
        }
        return status < 0;
    };

    // The handlers are called directly instead of through run.mark(), so no mark line is recorded
    // and windowText still says "since the start".
    runMarkHandlers(run);  // the event window opens at the very start
    bool going = true;
    for (auto& step : plan.setUp)
        if (going) going = runStep(step);
    // Settings changed by the set-up steps are written out before the game boots. A failure is
    // only reported, and the run goes on.
    if (!engine->store().flush()) std::cerr << fileName << ": the settings store could not be saved before the start" << std::endl;

    if (going) {
        // Messages printed while booting carry the line of the start scene, or 0 when there is
        // none.
        run.setLine(plan.startScene ? plan.startLine : 0);
        try {
            engine->boot();
            if (plan.startScene) {
                // The splash's first frame makes whatever it keeps across loads; then the scene replaces it.
                engine->frame();
                if (window) window->endFrame();
                // Failures that the engine only recorded are thrown here, so they end in the same
                // handler as those it throws, before the scene is loaded.
                if (engine->contentFailures() > 0) throw ContentError(engine->lastContentError());
                engine->loadSceneNow(*plan.startScene);
            }
            // The window shows the starting state until the first frame passes.
            if (window) window->present();
        } catch (const ContentError& e) {
            std::cerr << fileName << ':' << (plan.startScene ? std::to_string(plan.startLine) + ":" : "")
                      << " the content failed to load: " << e.message() << std::endl;
            return refuse(run.passed(), run.failed());
        } catch (const std::exception& e) {
            std::cerr << fileName << ": the game failed to start: " << e.what() << std::endl;
            return refuse(run.passed(), run.failed());
        }
        // Reached only after a successful start, since both handlers above return.
        run.setStarted();
        for (auto& step : plan.steps)
            if (going) going = runStep(step);
    }

    run.setLine(0);
    // The window closes at the end, before the scenes are torn down.
    run.setWindow(nullptr);
    // The run's pointer was cleared just before, so nothing is left pointing at the closed window.
    window.reset();
    try {
        engine->shutdown();
    } catch (const std::exception& e) {
        // An error while shutting down is reported but does not change the counts or the result.
        std::cerr << fileName << ": shutting the game down failed: " << e.what() << std::endl;
    }
    // The engine must be gone before its data folder is deleted. The run still holds the engine's
    // address, so from here it must not be asked for anything that uses the engine.
    engine.reset();
    temp.remove();

    std::cout << run.passed() << " passed, " << run.failed() << " failed" << std::endl;
    // Status 2 takes precedence over failed lines: a run with three failures that then hits broken
    // content returns 2, not 1.
    if (status == 2) return 2;
    return run.failed() > 0 ? 1 : 0;
}

}  // namespace bh
