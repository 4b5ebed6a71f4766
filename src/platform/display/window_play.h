// The executable's windowed runs: play, a screenshot after some seconds of game time, and the frame
// statistics benchmark. Each returns the process exit status; without a display each prints what
// the headless options are and returns 2.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// The text printed when the window cannot open: the reason, then the headless options.
std::string noWindowMessage(const std::string& reason);

/// Plays from the splash screen in a window until it is closed or the game quits: one engine frame
/// per 1/60 s of real time, a draw after each batch of frames (at most 4 frames per draw, so that
/// game time keeps pace when drawing is slow).
int playInWindow(Engine::Options options);

/// Starts the game in a window, lets `seconds` of game time pass frame by frame on the fixed clock
/// (each frame drawn, not paced by real time), saves the drawn frame as PNG and exits.
int screenshotInWindow(Engine::Options options, const std::filesystem::path& file, double seconds);

/// One entry of the benchmark's list: a scene of the build list, and for the level scene the level
/// to play (0: the free map).
struct FrameStatsEntry {
    std::string scene;
    int level = 0;
};
/// "SCENE" or "SCENE:LEVEL" (LEVEL from 1); nothing when the text is neither.
std::optional<FrameStatsEntry> parseFrameStatsEntry(const std::string& text);

/// The benchmark: in a 1280 x 720 window, the time from `processStart` to the first drawn frame,
/// then per entry (loaded in turn) `frames` frames of it (engine frame + draw, each finished before
/// the next) and a table row of its median and 95th percentile frame, process CPU time per frame
/// (the software rasteriser's threads included), draw calls and triangles of the last frame, the
/// shadow and camera pass times of the timer queries, shadow map redraws, resolution and resident
/// memory. `renderScale` overrides the settings (SceneRenderer::setScaleOverride; -1 leaves them).
/// A data folder is made for the run when `options.dataDir` is empty, and removed at the end.
int frameStatsInWindow(Engine::Options options, const std::vector<std::string>& entries, int64_t frames,
                       int renderScale, std::chrono::steady_clock::time_point processStart);

/// Keeps the C library from holding on to freed heap memory: it raises its thresholds for giving
/// memory back whenever a large block is freed, and the software rasteriser's large blocks of
/// loading and shader compiling come and go, so that megabytes freed at the heap's top would stay
/// resident for good. Fixed at its starting values instead. Called first thing in main.
void keepHeapTrimmed();
/// VmRSS of /proc/self/status in kB (-1 when unknown).
int64_t residentMemoryKB();

}  // namespace bh
