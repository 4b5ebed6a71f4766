// The executable: play in a window or headless, scenario runs (windowed or headless), screenshots,
// the frame statistics benchmark and the content check.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include "platform/display/window_play.h"
#include "platform/engine.h"
#include "platform/engine/content.h"
#include "runner/scenario.h"

namespace {

namespace fs = std::filesystem;

// When the process started, as near as the program can see it (for --frame-stats).
const std::chrono::steady_clock::time_point gProcessStart = std::chrono::steady_clock::now();

// Written by the signal handler and polled once per frame by playHeadless; volatile sig_atomic_t
// is the kind of variable a C++ signal handler may store to.
volatile std::sig_atomic_t gStopRequested = 0;

// Only sets the flag, because very little is allowed inside a signal handler. The playing loop
// sees it between two frames, so engine.shutdown() still runs after Ctrl+C.
extern "C" void onStopSignal(int) { gStopRequested = 1; }

// Where a played game keeps its profile when no --data-dir is given.
fs::path defaultDataDir() {
    // A variable that is set but empty counts as unset, or the result would be the relative path
    // "backhoe". XDG_DATA_HOME=/data gives /data/backhoe.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "backhoe";
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "backhoe";
    // With neither variable the folder is relative to the directory the program was started in.
    return fs::path("backhoe-data");
}

// Counts only the .json files directly in the folder, not those in subfolders. The error code
// keeps a folder that cannot be opened from throwing: the loop then has no entries and the count
// is 0.
size_t countPrefabs(const fs::path& contentDir) {
    size_t n = 0;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(contentDir / "prefabs", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") ++n;
    return n;
}

// Returns the exit code: 1 when there is any error, else 0. No Engine is created on this path, so
// the types are registered here, before the content is read. Errors go to standard error with
// their total last, the summary of a good run to standard output.
int checkContent(const fs::path& contentDir) {
    bh::registerAllTypes();
    bh::Assets assets(contentDir);
    bh::Content content(contentDir, assets);
    const std::vector<std::string> errors = content.checkAll();
    for (auto& e : errors) std::cerr << e << '\n';
    if (!errors.empty()) {
        std::cerr << "content check: " << errors.size() << (errors.size() == 1 ? " error" : " errors") << std::endl;
        return 1;
    }
    const size_t scenes = content.buildList().size(), prefabs = countPrefabs(contentDir);
    std::cout << "content check: " << scenes << (scenes == 1 ? " scene" : " scenes") << " in the build list and "
              << prefabs << (prefabs == 1 ? " prefab" : " prefabs") << ", no errors" << std::endl;
    return 0;
}

// Plays from the splash screen without a window: for `seconds` of frames, or at real-time pace until
// interrupted or until the game quits.
int playHeadless(bh::Engine::Options options, std::optional<double> seconds) {
    bh::Engine engine(std::move(options));
    engine.boot();
    if (seconds) {
        // The length is counted in frames, 60 to the second, and not by the clock, so the run goes
        // as fast as the machine allows: 2.5 seconds are 150 frames. The count is rounded, so 0.01
        // seconds (0.6 of a frame) still plays one.
        const auto frames = std::llround(*seconds * 60.0);
        for (long long i = 0; i < frames && !engine.quitRequested(); ++i) engine.frame();
    } else {
        // Only the open-ended run takes over the signals, as it has no other end than the game
        // quitting. A run of fixed length leaves them as they were.
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
        using Clock = std::chrono::steady_clock;
        // The clock counts in whole ticks while the frame time is a fraction of a second, so it is
        // converted once here.
        const auto frameTime =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bh::Engine::kFrameTime));
        auto next = Clock::now();
        while (!gStopRequested && !engine.quitRequested()) {
            engine.frame();
            // The deadline moves on from the previous deadline and not from now, so a frame that
            // ends 5 ms late is followed by a sleep 5 ms shorter and the average pace holds. A
            // deadline already past makes sleep_until return at once.
            next += frameTime;
            const auto now = Clock::now();
            // Far behind (a stall): carry on from now rather than racing through the missed frames.
            if (now - next > std::chrono::milliseconds(250)) next = now;
            else std::this_thread::sleep_until(next);
        }
    }
    engine.shutdown();
    return 0;
}

// Parses the options, then takes the first mode that applies: content check, scenario, frame
// statistics, screenshot, window, headless play. The result is the process's exit code; 2 stands
// for a bad command line or content that cannot be used, which leaves 1 to mean that a check
// failed.
int run(int argc, char** argv) {
    CLI::App app{"Backhoe: drive a work tractor through numbered levels or roam free.\n"
                 "Without options the game opens its window; --headless runs it without one."};
    bool headless = false, echoLog = false, check = false;
    std::string scenario, dataDir, contentDir = BACKHOE_CONTENT_DIR, screenshot, frameStatsScene;
    uint32_t seed = 1;
    double runSeconds = 0, after = 0;
    int64_t statFrames = 600;

    // The option pointers are kept for two uses: the rules between options further down, and
    // count(), which tells an option that was given from one left at its default.
    auto* headlessOpt = app.add_flag("--headless", headless, "Run without a window or audio device");
    auto* scenarioOpt =
        app.add_option("--scenario", scenario,
                       "Run the scenario FILE (in a 1280 x 720 window, or without one with --headless); exit 0 when "
                       "every check held, 1 when one failed, 2 when the file or the content is bad")
            ->type_name("FILE");
    app.add_option("--data-dir", dataDir,
                   "Folder of the settings store, log and analytics record (default for a scenario or --frame-stats: "
                   "a new temporary folder, removed at the end; for play and --screenshot: the user's data folder)")
        ->type_name("DIR");
    auto* seedOpt = app.add_option("--seed", seed, "Seed of the game's random numbers (default 1)")->type_name("N");
    app.add_flag("--log", echoLog, "Also print the game's log lines to standard error");
    auto* checkOpt = app.add_flag("--check-content", check,
                                  "Load every scene and prefab and print each error; exit 1 on any error, else 0");
    app.add_option("--content", contentDir, "Content folder")->type_name("DIR")->capture_default_str();
    auto* runOpt = app.add_option("--run-seconds", runSeconds,
                                  "With --headless and no scenario: play S seconds of frames from the splash screen, "
                                  "then exit (without it, play at real-time pace until interrupted)")
                       ->type_name("S")
                       ->check(CLI::NonNegativeNumber);
    auto* shotOpt = app.add_option("--screenshot", screenshot,
                                   "Start the game in its window, let --after SECONDS of game time pass (frame by "
                                   "frame, not in real time), save the drawn frame as the PNG FILE and exit 0 (2 when "
                                   "it cannot)")
                        ->type_name("FILE");
    auto* afterOpt = app.add_option("--after", after, "With --screenshot: the seconds of game time before the picture")
                         ->type_name("SECONDS")
                         ->check(CLI::NonNegativeNumber);
    auto* statsOpt = app.add_option("--frame-stats", frameStatsScene,
                                    "Benchmark in a 1280 x 720 window: time to the first drawn frame, then for each "
                                    "scene of the comma-separated list (SCENE, or SCENE:LEVEL for a level of the level "
                                    "scene) --frames N frames of it and a table row: median and 95th percentile frame "
                                    "(engine frame + draw), CPU per frame, draw calls, triangles, pass times, resident "
                                    "memory")
                         ->type_name("SCENES");
    // -1 means not given. The check below lets through only 0 and 50 to 100, so the command line
    // cannot produce it.
    int renderScale = -1;
    auto* scaleOpt = app.add_option("--render-scale", renderScale,
                                    "With --frame-stats: the percent of the window's resolution the 3D view is drawn "
                                    "at, 50 to 100, or 0 for automatic (default: the settings, full when unset)")
                         ->type_name("PERCENT")
                         ->check([](const std::string& v) -> std::string {
                             try {
                                 // An empty string tells CLI11 that the value is accepted. stoi
                                 // throws on text without a number and on one too large for an
                                 // int; both end at the message below, as does a number out of
                                 // range such as 30.
                                 const int n = std::stoi(v);
                                 if (n == 0 || (n >= 50 && n <= 100)) return "";
                             } catch (const std::exception&) {
                             }
                             return "expected 0 (automatic) or a percent from 50 to 100, found " + v;
                         });
    auto* framesOpt = app.add_option("--frames", statFrames, "With --frame-stats: how many frames to time (default 600)")
                          ->type_name("N")
                          ->check(CLI::PositiveNumber);
    // An exclusion works in both directions in CLI11, so each pair is stated once.
    scenarioOpt->excludes(runOpt);
    checkOpt->excludes(scenarioOpt);
    checkOpt->excludes(runOpt);
    runOpt->needs(headlessOpt);
    // A need works in one direction only, so it takes both lines to make --screenshot and --after
    // come together.
    shotOpt->needs(afterOpt);
    afterOpt->needs(shotOpt);
    framesOpt->needs(statsOpt);
    scaleOpt->needs(statsOpt);
    // Both modes open their own window and decide themselves how long they run, so neither goes
    // with the options that choose another way to run.
    for (CLI::Option* windowed : {shotOpt, statsOpt}) {
        windowed->excludes(headlessOpt);
        windowed->excludes(scenarioOpt);
        windowed->excludes(checkOpt);
        windowed->excludes(runOpt);
    }
    shotOpt->excludes(statsOpt);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help or the error and returns 0 for --help. CLI11's various error
        // codes all become 2 here, so none can be mistaken for the 1 of a failed check.
        return app.exit(e) == 0 ? 0 : 2;
    }

    // With the error code a path that cannot be examined counts as no folder, instead of throwing.
    std::error_code ec;
    if (!fs::is_directory(contentDir, ec)) {
        std::cerr << "backhoe: no content folder at " << contentDir << std::endl;
        return 2;
    }
    if (check) return checkContent(contentDir);

    // The count matters for --scenario "": it still goes to the scenario runner with an empty file
    // name and does not start a normal game.
    if (!scenario.empty() || scenarioOpt->count() > 0) {
        bh::ScenarioOptions so;
        so.file = scenario;
        so.dataDir = dataDir;
        // Passed on only when given; otherwise the scenario options keep their own initial seed,
        // not the default of 1 from above.
        if (seedOpt->count() > 0) so.seed = seed;
        so.echoLog = echoLog;
        so.headless = headless;
        so.contentDir = contentDir;
        return bh::runScenario(so);
    }

    bh::Engine::Options eo;
    eo.internet = true;
    eo.contentDir = contentDir;
    eo.seed = seed;
    eo.echoLog = echoLog;
    if (statsOpt->count() > 0) {
        // A data folder of its own unless one is given (made and removed by the benchmark).
        if (!dataDir.empty()) eo.dataDir = dataDir;
        std::vector<std::string> scenes;
        // Splits at the commas: "A,B:2" gives "A", then continues at index 2 and gives "B:2".
        // Empty pieces are kept, so "A," gives "A" and "". There `from` equals the length of the
        // text, which substr still accepts.
        for (size_t from = 0;;) {
            const size_t comma = frameStatsScene.find(',', from);
            scenes.push_back(frameStatsScene.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        // Stands outside the try block below, so a ContentError from the benchmark travels to
        // main, which prints the same message and returns 2 as well.
        return bh::frameStatsInWindow(std::move(eo), scenes, statFrames, renderScale, gProcessStart);
    }
    eo.dataDir = dataDir.empty() ? defaultDataDir() : fs::path(dataDir);
    try {
        if (shotOpt->count() > 0) return bh::screenshotInWindow(std::move(eo), screenshot, after);
        if (!headless) {
            // Set for windowed play alone; screenshots and headless play leave the engine's option
            // as it is.
            eo.browserCommand = "xdg-open";
            return bh::playInWindow(std::move(eo));
        }
        // Played headless without a time limit, the log is the only thing to watch.
        eo.echoLog = echoLog || runOpt->count() == 0;
        eo.headless = true;
        // No value means no limit, which 0 could not express: --run-seconds 0 plays no frames and
        // just boots and shuts down.
        std::optional<double> seconds;
        if (runOpt->count() > 0) seconds = runSeconds;
        return playHeadless(std::move(eo), seconds);
    } catch (const bh::ContentError& e) {
        std::cerr << "backhoe: the content failed to load: " << e.message() << std::endl;
        return 2;
    }
}

}  // namespace

// The last stop for exceptions: whatever leaves run() becomes one line on standard error and exit
// code 2. ContentError comes first so that its own message() is printed.
int main(int argc, char** argv) {
    bh::keepHeapTrimmed();
    try {
        return run(argc, argv);
    } catch (const bh::ContentError& e) {
        std::cerr << "backhoe: the content failed to load: " << e.message() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "backhoe: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "backhoe: an unknown error stopped the game" << std::endl;
    }
    // Reached only after one of the handlers above, since a normal run returns from inside the try
    // block.
    return 2;
}
