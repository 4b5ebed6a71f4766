/*
 * Runs the engine inside a window in three ways: paced by real time for play, for a set number of
 * frames before a screenshot, and with timing around each frame for the benchmark. Each run builds
 * the engine first, opens the window on it and only then boots, so a window that cannot open ends
 * the run with status 2 before anything is booted. The loops then repeat the same steps: poll
 * events, run engine frames, present. On a completed run the window is destroyed before the engine
 * shuts down, because it holds renderers and sound that use the engine's scenes.
 */
#include "platform/display/window_play.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/display/gl.h"
#include "platform/display/scene_renderer.h"
#include "platform/display/window.h"
#include "platform/engine/content.h"

namespace bh {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Caps the catch-up in playInWindow: with more frames due than this, a draw still happens and the
// rest of the delay is dropped, so slow frames cannot pile up ever more work.
constexpr int kMaxFramesPerDraw = 4;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string ms(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. An even
// count averages the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 =
// 2.5. No samples give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest-rank percentile, so the result is a measured sample and not a blend of two. `p` is a
// fraction above 0: with 0.95 and 50 samples, 47.5 rounds up to 48, which is index 47.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

std::string noWindowMessage(const std::string& reason) {
    return "backhoe: the game's window cannot open: " + reason +
           ".\nWithout a display, run the game headless: --headless plays in the terminal (its log on standard "
           "output), --headless --scenario FILE runs a scenario file, --headless --run-seconds S plays S seconds.";
}

namespace {

// The window, or null after printing why it cannot open and what the headless options are.
std::unique_ptr<Window> openOrExplain(Engine& engine, const WindowOptions& options) {
    std::string error;
    std::unique_ptr<Window> window = Window::open(engine, options, error);
    if (!window) std::cerr << noWindowMessage(error) << std::endl;
    return window;
}

}  // namespace

int64_t residentMemoryKB() {
    // Linux only: where the file or its VmRSS line is missing, the loop finds nothing and the
    // result is -1. The number is read from just after the six characters of the label; strtoll
    // skips the blanks before it and stops at the unit.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}

int playInWindow(Engine::Options options) {
    // Must be set before the next line, which moves the options into the engine.
    options.headless = false;
    Engine engine(std::move(options));
    std::unique_ptr<Window> window = openOrExplain(engine, WindowOptions{});
    if (!window) return 2;
    engine.boot();

    const auto frameTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Engine::kFrameTime));
    // `next` is the moment the next engine frame is due. Starting at the present moment makes the
    // first frame run without a wait.
    auto next = Clock::now();
    while (window->pollEvents() && !engine.quitRequested()) {
        const auto now = Clock::now();
        if (now < next) {
            // Nothing due yet (a fast display, or vsync off): wait, but not past the next frame.
            std::this_thread::sleep_until(std::min(next, now + std::chrono::milliseconds(4)));
            // Goes back through pollEvents. The 4 ms limit on the sleep keeps events handled
            // several times within one frame's wait.
            continue;
        }
        const auto workStart = Clock::now();
        int ran = 0;
        // `now` stays fixed during the batch, so time spent in these frames counts only on the
        // next pass. If `next` lies 40 ms back and a frame is 1/60 s, three frames run and `next`
        // ends about 10 ms ahead.
        while (ran < kMaxFramesPerDraw && next <= now && !engine.quitRequested()) {
            window->engineFrame();
            next += frameTime;
            ++ran;
        }
        // Still behind after the most a draw may wait for: the missed time is given up.
        if (next <= now) next = now + frameTime;
        const double workMs = msBetween(workStart, Clock::now());
        // A minimised window skips only the draw; engine frames go on at the same pace.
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
    // Game time becomes a whole number of frames, to the nearest: 2.5 seconds are 150 frames. With
    // 0 seconds the loop is skipped and the picture shows the state right after boot.
    const long long frames = std::llround(seconds * 60.0);
    long long done = 0;
    for (; done < frames && !engine.quitRequested(); ++done) {
        if (!window->pollEvents()) {
            std::cerr << "backhoe: the window was closed after " << done << " of " << frames
                      << " frames; no screenshot was written" << std::endl;
            return 2;
        }
        window->engineFrame();
        window->present();
    }
    // Unlike a closed window, a game that quits early still gets its screenshot, with this notice
    // on the error output.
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

int frameStatsInWindow(Engine::Options options, const std::string& scene, int64_t frames, Clock::time_point processStart) {
    // The benchmark's own data folder, so that it neither reads nor changes a player's profile.
    fs::path temp;
    if (options.dataDir.empty()) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        // mkdtemp replaces the six X characters inside this string, so after the call `pattern`
        // holds the name of the folder it made.
        std::string pattern = (base / "backhoe-frame-stats-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::cerr << "backhoe: no temporary data folder could be made: " << std::strerror(errno) << std::endl;
            return 2;
        }
        temp = pattern;
        options.dataDir = temp;
    }
    // Declared outside the engine's block, so the folder is removed after window and engine are
    // gone, also on the early returns. The path is empty when the caller gave a data folder, and
    // then nothing is deleted. Errors go to `ec`, since a destructor must not throw.
    struct RemoveTemp {
        fs::path p;
        ~RemoveTemp() {
            std::error_code ec;
            if (!p.empty()) fs::remove_all(p, ec);
        }
    } removeTemp{temp};

    options.headless = false;
    {
        Engine engine(std::move(options));
        std::unique_ptr<Window> window = openOrExplain(engine, WindowOptions::fixedRun());
        if (!window) return 2;
        // Checked before boot, so a mistyped scene name ends the run at once with the list of
        // valid ones.
        if (!engine.content().hasScene(scene)) {
            std::string names;
            for (auto& n : engine.buildScenes()) names += (names.empty() ? "" : ", ") + n;
            std::cerr << "backhoe: --frame-stats: expected a scene of the build list (" << names << "), found \"" << scene
                      << '"' << std::endl;
            return 2;
        }
        engine.boot();
        window->engineFrame();  // the splash's first frame, as a launch draws it
        window->present();
        // Waits until OpenGL has carried out the queued commands; without it the time would cover
        // little more than handing them over.
        glFinish();
        const double firstFrameMs = msBetween(processStart, Clock::now());

        if (engine.activeSceneName() != scene) engine.loadSceneNow(scene);
        // Read before the timed frames, so that the second reading shows what running them added.
        const int64_t rssLoaded = residentMemoryKB();

        std::vector<double> total, engineMs, drawMs;
        total.reserve(static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames && !engine.quitRequested(); ++i) {
            // Events are handled before `t0`, which keeps them out of the measured times.
            window->pollEvents();
            const auto t0 = Clock::now();
            window->engineFrame();
            const auto t1 = Clock::now();
            window->present(msBetween(t0, t1));
            glFinish();
            const auto t2 = Clock::now();
            total.push_back(msBetween(t0, t2));
            engineMs.push_back(msBetween(t0, t1));
            drawMs.push_back(msBetween(t1, t2));
        }
        const int64_t rssAfter = residentMemoryKB();

        // Prints the number of frames measured, which is below `frames` when the game quits early.
        std::cout << "frame stats: " << scene << " at " << window->drawableWidth() << " x " << window->drawableHeight()
                  << ", " << total.size() << " frames (active scene at the end: " << engine.activeSceneName() << ")\n"
                  << "first frame drawn: " << ms(firstFrameMs) << " ms after start\n"
                  << "resident memory after loading " << scene << ": " << rssLoaded << " kB\n"
                  << "resident memory after the frames: " << rssAfter << " kB\n"
                  << "median frame: " << ms(median(total)) << " ms (engine " << ms(median(engineMs)) << " ms, draw "
                  << ms(median(drawMs)) << " ms)\n"
                  << "95th percentile frame: " << ms(percentile(total, 0.95)) << " ms\n"
                  << "draw calls in the last frame: " << window->sceneRenderer().stats().drawCalls << std::endl;
        window.reset();
        engine.shutdown();
    }
    return 0;
}

}  // namespace bh
