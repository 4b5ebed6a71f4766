/*
 * Runs the engine inside a window in three ways: paced by the real clock for play, stepped a fixed
 * number of frames before a screenshot, and stepped under timers to print a table row per scene.
 * Each run builds the engine, opens the window through openOrExplain and only then boots, so a
 * window that cannot open ends the run with status 2 before the game starts. A normal end releases
 * the window first and shuts the engine down after it. The small helpers above the benchmark turn
 * its samples into medians, percentiles and table cells.
 */
#include "platform/display/window_play.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/display/gl.h"
#include "platform/display/scene_renderer.h"
#include "platform/display/window.h"
#include "platform/engine/content.h"
#include "platform/engine/registry.h"

namespace bh {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Bounds the catching up after a slow draw. Four frames of 1/60 s cover about 67 ms, so when a
// draw and its frames take longer than that, game time falls behind real time instead of the
// batches growing without end.
constexpr int kMaxFramesPerDraw = 4;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Two decimals for a table cell or message; snprintf cuts the text to the buffer if it would not
// fit.
std::string ms(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Takes its own copy to sort, so the caller's samples stay in frame order. An even count averages
// the middle two: 1, 2, 3, 10 gives 2.5. No samples give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest-rank percentile: the result is one of the samples, not a value between two. With 10
// samples and p = 0.95 the rank is ceil(9.5) = 10, index 9, the largest. p must be above 0, since
// ranks count from 1.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

// Has no newline at its end; openOrExplain adds it.
std::string noWindowMessage(const std::string& reason) {
    return "backhoe: the game's window cannot open: " + reason +
           ".\nWithout a display, run the game headless: --headless plays in the terminal (its log on standard "
           "output), --headless --scenario FILE runs a scenario file, --headless --run-seconds S plays S seconds.";
}

namespace {

// The window, or null after printing why it cannot open and what the headless options are.
std::unique_ptr<Window> openOrExplain(Engine& engine, const WindowOptions& options) {
    // Window::open reports failure by returning null and leaves the reason in this string. Callers
    // declare their engine before the window, so that the window, opened on that engine, is
    // destroyed first on an early return too.
    std::string error;
    std::unique_ptr<Window> window = Window::open(engine, options, error);
    if (!window) std::cerr << noWindowMessage(error) << std::endl;
    return window;
}

}  // namespace

void keepHeapTrimmed() {
#ifdef __GLIBC__
    // Setting these explicitly is what matters, even at 128 KiB: it turns off glibc's own
    // adjustment of both thresholds. Blocks from that size up generally get a mapping of their
    // own, which goes back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

int64_t residentMemoryKB() {
    // Where the file does not exist the stream yields no lines and the result is -1. strtoll skips
    // the blanks after the six characters of the label and stops at the unit.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}

int playInWindow(Engine::Options options) {
    options.headless = false;
    Engine engine(std::move(options));
    std::unique_ptr<Window> window = openOrExplain(engine, WindowOptions{});
    if (!window) return 2;
    engine.boot();

    // Converted once to whole clock ticks, so that due times are advanced by integer addition and
    // gather no floating-point error.
    const auto frameTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Engine::kFrameTime));
    // The time the next engine frame is due. Starting at the present moment makes the first frame
    // run at once.
    auto next = Clock::now();
    while (window->pollEvents() && !engine.quitRequested()) {
        const auto now = Clock::now();
        // The wait is cut into pieces of at most 4 ms because events are polled between them; one
        // long sleep would delay input and closing the window.
        if (now < next) {
            // Nothing due yet (a fast display, or vsync off): wait, but not past the next frame.
            std::this_thread::sleep_until(std::min(next, now + std::chrono::milliseconds(4)));
            continue;
        }
        const auto workStart = Clock::now();
        int ran = 0;
        // Runs the frames due by `now`, which stays fixed during the batch, so time spent in the
        // frames is left for the next turn. Example: 40 ms behind, frames are due at -40, -23.3
        // and -6.7 ms, so three run and the next is due in 10 ms. When 100 ms behind, four run, 33
        // ms are still owed, and the line after the loop drops them.
        while (ran < kMaxFramesPerDraw && next <= now && !engine.quitRequested()) {
            window->engineFrame();
            next += frameTime;
            ++ran;
        }
        // Still behind after the most a draw may wait for: the missed time is given up.
        if (next <= now) next = now + frameTime;
        // Covers the engine frames only, since it is taken before present, which receives it.
        const double workMs = msBetween(workStart, Clock::now());
        // Skips only the drawing: a minimised window still has its engine frames run and its
        // events polled.
        if (!window->minimised()) window->present(workMs);
    }
    // The window goes first (it plays and draws the scene's objects); then the scenes are torn down
    // and the store flushed.
    window.reset();
    engine.shutdown();
    return 0;
}

int screenshotInWindow(Engine::Options options, const fs::path& file, double seconds) {
    options.headless = false;
    Engine engine(std::move(options));
    std::unique_ptr<Window> window = openOrExplain(engine, WindowOptions::fixedRun());
    if (!window) return 2;
    engine.boot();
    // Game time is counted in frames of 1/60 s, rounded to the nearest: 2.5 seconds is 150 frames,
    // however long they take to run.
    const long long frames = std::llround(seconds * 60.0);
    long long done = 0;
    for (; done < frames && !engine.quitRequested(); ++done) {
        // Closing the window gives up the screenshot and returns 2, while a game that quits by
        // itself only ends the loop early and is still captured, with status 0.
        if (!window->pollEvents()) {
            std::cerr << "backhoe: the window was closed after " << done << " of " << frames
                      << " frames; no screenshot was written" << std::endl;
            return 2;
        }
        window->engineFrame();
        window->present();
    }
    if (done < frames)
        std::cerr << "backhoe: the game quit after " << done << " of " << frames << " frames; the screenshot shows that moment"
                  << std::endl;
    std::string error;
    if (!window->saveScreenshot(file, error)) {
        std::cerr << "backhoe: the screenshot " << file.string() << " could not be written: " << error << std::endl;
        return 2;
    }
    std::cout << "screenshot: " << file.string() << " (" << window->drawableWidth() << " x " << window->drawableHeight()
              << ", scene " << engine.activeSceneName() << ", after " << done << " frames)" << std::endl;
    window.reset();
    engine.shutdown();
    return 0;
}

namespace {

// A value read into a field from the command line: plain numbers, no references or assets.
struct PlainReadContext : ReadContext {
    // These lookups throw so that a field wanting an object, prefab or asset refuses the value;
    // setGameValue turns the exception into false.
    SceneObject* resolveObject(const std::string& path) override { throw ContentError("no object " + path + " here"); }
    SceneObject* resolvePrefab(const std::string& name) override { throw ContentError("no prefab " + name + " here"); }
    std::shared_ptr<Asset> loadAsset(const std::string&, const std::string& path) override {
        throw ContentError("no asset " + path + " here");
    }
};

// Sets a registered static field ("ModeSelection.ModeSelect") or a property of a registered
// singleton ("Preferences.Level"). False when this build has no such field or it refuses the value.
bool setGameValue(const std::string& type, const std::string& field, int value) {
    const TypeInfo* t = Registry::get().find(type);
    if (!t) return false;
    PlainReadContext ctx;
    try {
        // A static field wins over a property of the same name and is read with a null object, as
        // it belongs to no instance.
        if (const FieldInfo* f = t->staticField(field)) {
            f->read(nullptr, Json(value), ctx);
            return true;
        }
        const FieldInfo* f = t->field(field);
        // Only a singleton has one obvious object to write to, so fields of other kinds of type
        // are refused, as is a singleton without an instance function.
        if (!f || t->kind != TypeInfo::SingletonType || !t->instance) return false;
        f->read(t->instance(), Json(value), ctx);
        return true;
    } catch (const ContentError&) {
        return false;
    }
}

// CPU time of the whole process, summed over its threads, so with several busy threads it can grow
// faster than real time.
double cpuSecondsNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Median of the values that are not negative (timer results not in yet are).
double medianKnown(const std::vector<double>& v) {
    // With nothing known the result is -1, not the 0 that median gives for an empty list, so that
    // msOrNone can print a dash instead of a false 0.00. Example: -1, 2, 4 gives 3.
    std::vector<double> known;
    for (double x : v)
        if (x >= 0) known.push_back(x);
    return known.empty() ? -1 : median(std::move(known));
}

std::string msOrNone(double v) { return v < 0 ? "-" : ms(v); }

}  // namespace

std::optional<FrameStatsEntry> parseFrameStatsEntry(const std::string& text) {
    FrameStatsEntry e;
    const size_t colon = text.find(':');
    // Without a colon the count is npos and the whole text becomes the scene. Only the first colon
    // splits, so "A:B:2" leaves "B:2" as the number and is refused below.
    e.scene = text.substr(0, colon);
    if (e.scene.empty()) return std::nullopt;
    if (colon == std::string::npos) return e;
    const std::string number = text.substr(colon + 1);
    // The digit test rules out signs and blanks, which stoi would accept, and the limit of four
    // digits keeps stoi from overflowing. "12" passes; "", "+3" and "12345" do not.
    if (number.empty() || number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    e.level = std::stoi(number);
    if (e.level < 1) return std::nullopt;
    return e;
}

int frameStatsInWindow(Engine::Options options, const std::vector<std::string>& entries, int64_t frames, int renderScale,
                       Clock::time_point processStart) {
    // The whole list is parsed before a folder or window is made, so a mistyped entry fails at
    // once.
    std::vector<FrameStatsEntry> runs;
    for (const std::string& text : entries) {
        std::optional<FrameStatsEntry> e = parseFrameStatsEntry(text);
        if (!e) {
            std::cerr << "backhoe: --frame-stats: expected SCENE or SCENE:LEVEL (a level number from 1), found \"" << text
                      << '"' << std::endl;
            return 2;
        }
        runs.push_back(*e);
    }
    if (runs.empty()) {
        std::cerr << "backhoe: --frame-stats: expected at least one scene" << std::endl;
        return 2;
    }
    // The benchmark's own data folder, so that it neither reads nor changes a player's profile.
    fs::path temp;
    if (options.dataDir.empty()) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "backhoe-frame-stats-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // `pattern` holds the real folder name afterwards.
        if (!::mkdtemp(pattern.data())) {
            std::cerr << "backhoe: no temporary data folder could be made: " << std::strerror(errno) << std::endl;
            return 2;
        }
        temp = pattern;
        options.dataDir = temp;
    }
    // Deletes the made folder on each way out of the function, early returns included. The path
    // stays empty when the caller chose the data folder, which is then left alone. The error_code
    // form keeps a failed removal from throwing out of the destructor.
    struct RemoveTemp {
        fs::path p;
        ~RemoveTemp() {
            std::error_code ec;
            if (!p.empty()) fs::remove_all(p, ec);
        }
    } removeTemp{temp};

    options.headless = false;
    {
        // Engine and window are created after removeTemp, so they are destroyed before the folder
        // they may still be using is deleted.
        Engine engine(std::move(options));
        std::unique_ptr<Window> window = openOrExplain(engine, WindowOptions::fixedRun());
        if (!window) return 2;
        // Scene names are checked against the loaded content before boot, so a wrong last entry
        // cannot waste the measuring of those before it.
        for (const FrameStatsEntry& e : runs)
            if (!engine.content().hasScene(e.scene)) {
                std::string names;
                for (auto& n : engine.buildScenes()) names += (names.empty() ? "" : ", ") + n;
                std::cerr << "backhoe: --frame-stats: expected a scene of the build list (" << names << "), found \""
                          << e.scene << '"' << std::endl;
                return 2;
            }
        SceneRenderer& renderer = window->sceneRenderer();
        renderer.setScaleOverride(renderScale);
        engine.boot();
        window->engineFrame();  // the splash's first frame, as a launch draws it
        window->present();
        // present may return while drawing is still queued; waiting here makes the time below
        // include the finished picture.
        glFinish();
        const double firstFrameMs = msBetween(processStart, Clock::now());

        std::cout << "frame stats at " << window->drawableWidth() << " x " << window->drawableHeight() << ", " << frames
                  << " frames per scene, render scale "
                  << (renderScale < 0 ? std::string("from the settings (full when unset)")
                                      : renderScale == 0 ? std::string("automatic")
                                                         : std::to_string(renderScale) + "%")
                  << "\nfirst frame drawn: " << ms(firstFrameMs) << " ms after start\n"
                  << "| scene | median ms | p95 ms | CPU ms per frame | draw calls | triangles | shadow pass ms | "
                     "main pass ms | shadow redraws | scale % | RSS MB | game ms | drawing ms | swap ms |\n"
                  << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|" << std::endl;
        for (const FrameStatsEntry& e : runs) {
            // A level is played in level mode 1; the scene alone is the free map.
            bool set = setGameValue("ModeSelection", "ModeSelect", e.level > 0 ? 1 : 0);
            // The call stands before `&& set` so that the level is written even if the mode was
            // refused, and either refusal makes the result false. A false result matters only for
            // entries with a level, so a scene alone also runs in a build without these fields.
            if (e.level > 0) set = setGameValue("Preferences", "Level", e.level) && set;
            if (!set && e.level > 0) {
                std::cerr << "backhoe: --frame-stats: this build cannot choose a level (" << e.scene << ':' << e.level
                          << ")" << std::endl;
                return 2;
            }
            engine.loadSceneNow(e.scene);
            std::vector<double> total, shadowMs, mainMs, gameMs, drawMs, swapMs;
            total.reserve(static_cast<size_t>(frames));
            int redraws = 0;
            // Read after the scene has loaded, which keeps loading out of the CPU time per frame.
            const double cpu0 = cpuSecondsNow();
            for (int64_t i = 0; i < frames && !engine.quitRequested(); ++i) {
                window->pollEvents();
                const auto t0 = Clock::now();
                window->engineFrame();
                const auto t1 = Clock::now();
                window->present(msBetween(t0, t1));
                // Finishing inside the timed span charges each frame with its own drawing;
                // otherwise the queued work would show up in a later frame's time.
                glFinish();
                total.push_back(msBetween(t0, Clock::now()));
                gameMs.push_back(msBetween(t0, t1));
                drawMs.push_back(window->stats().drawMs);
                swapMs.push_back(window->stats().swapMs);
                // Pass times may still be negative here when the timer results are not in;
                // medianKnown leaves those out.
                const RenderStats& rs = renderer.stats();
                redraws += rs.shadowRedrawn;
                shadowMs.push_back(rs.shadowMs);
                mainMs.push_back(rs.mainMs);
            }
            // Divides by the frames that really ran, and by 1 if the game quit before the first.
            // Example: 3 s of CPU time over 600 frames is 5 ms each.
            const double cpuMs = (cpuSecondsNow() - cpu0) * 1000.0 / static_cast<double>(std::max<size_t>(total.size(), 1));
            // Draw calls, triangles and scale in the row come from the last frame, unlike the
            // medians and the summed shadow redraws.
            const RenderStats& rs = renderer.stats();
            const std::string name = e.level > 0 ? e.scene + " level " + std::to_string(e.level) : e.scene;
            std::cout << "| " << name << " | " << ms(median(total)) << " | " << ms(percentile(total, 0.95)) << " | "
                      << ms(cpuMs) << " | " << rs.drawCalls << " | " << rs.triangles << " | " << msOrNone(medianKnown(shadowMs))
                      << " | " << msOrNone(medianKnown(mainMs)) << " | " << redraws << " | " << rs.scalePercent << " | "
                      << residentMemoryKB() / 1024 << " | " << ms(median(gameMs)) << " | " << ms(median(drawMs)) << " | "
                      << ms(median(swapMs)) << " |" << std::endl;
            // A scene change during the run mixes two scenes in one row, so the table says so.
            if (engine.activeSceneName() != e.scene)
                std::cout << "(the game left " << e.scene << " for " << engine.activeSceneName() << " during the frames)"
                          << std::endl;
        }
        window.reset();
        engine.shutdown();
    }
    return 0;
}

}  // namespace bh
