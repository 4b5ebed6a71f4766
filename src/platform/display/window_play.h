// The executable's windowed runs: play, a screenshot after some seconds of game time, and the frame
// statistics benchmark. Each returns the process exit status; without a display each prints what
// the headless options are and returns 2.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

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

/// The benchmark: in a 1280 x 720 window, the time from `processStart` to the first drawn frame,
/// the resident memory after loading `scene`, and the median time of `frames` frames of it
/// (engine frame + draw), printed as plain lines. A data folder is made for the run when
/// `options.dataDir` is empty, and removed at the end.
int frameStatsInWindow(Engine::Options options, const std::string& scene, int64_t frames,
                       std::chrono::steady_clock::time_point processStart);

/// VmRSS of /proc/self/status in kB (-1 when unknown).
int64_t residentMemoryKB();

}  // namespace bh
