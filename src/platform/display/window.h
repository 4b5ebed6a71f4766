// The game's window: an SDL2 window with an OpenGL 3.3 core context, the renderers and the sound
// output that draw and play into it, and the devices that feed the engine's input.
//
// What it does:
//   [x] opens 1280 x 720 by default, resizable, high-DPI aware (draws at the drawable size), vsync
//   [x] a hidden mode for tests; opening without a display returns null and the reason, no crash
//   [x] F11 toggles fullscreen (desktop mode), F3 the statistics overlay (fps, frame ms and its p95,
//       draw calls, triangles, shadow and main pass ms, render scale)
//   [x] each presented frame: viewport, SceneRenderer::draw, UiRenderer::draw (overlay), swap
//   [x] AudioOutput::update once per engine frame (endFrame)
//   [x] focus lost or minimised: engine.setApplicationPaused(true); focus back or restored: false
//   [x] closing the window (or SIGINT through SDL_QUIT) ends the loop: closeRequested()
//   [x] keyboard, mouse, game controllers (opened on connect) and touch through the binding table
//       of content/bindings/default.json (src/platform/touch_input/bindings.h): every key and
//       button counts as itself and as what the table binds it to; drags and the wheel give the
//       "Mouse X", "Mouse Y" and "Mouse ScrollWheel" axes
//   [x] the pointer (mouse, or the first touch): input().setPointer and UiRenderer pointer calls,
//       in drawable pixels with the drawable size
//   [x] screenshots of the drawn frame as PNG
//
// Scenario and screenshot runs open the window with `deviceInput` off: the devices then feed
// nothing (the scenario is the only input), focus changes do not pause the game, and only closing
// the window, F3 and F11 are handled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

struct SDL_Window;
union SDL_Event;

namespace bh {

class Engine;
class SceneRenderer;
class UiRenderer;
class AudioOutput;
class DeviceInput;

struct WindowOptions {
    std::string title = "Backhoe";
    int width = 1280;   // window size in screen units (the drawable may be larger on high-DPI)
    int height = 720;
    bool resizable = true;
    bool hidden = false;  // for tests: never shown
    bool vsync = true;    // swap waits for the display's refresh
    /// Devices feed the engine's input and focus changes pause the game (play). Off: scenario and
    /// screenshot runs, where nothing from outside may change what happens.
    bool deviceInput = true;
    /// Opens the sound device (AudioOutput); off: silent.
    bool sound = true;
    /// The interface font (Comfortaa Bold of fonts-comfortaa: round, friendly and clear at small sizes).
    std::filesystem::path fontFile = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

    /// A window for a run that nothing from outside may steer (scenarios, screenshots, the
    /// benchmark): fixed size, no vsync, no device input.
    static WindowOptions fixedRun() {
        WindowOptions wo;
        wo.resizable = false;
        wo.vsync = false;
        wo.deviceInput = false;
        return wo;
    }
};

/// Figures of the presented frames, for the F3 overlay and the benchmarks.
struct FrameStats {
    double fps = 0;         // presented frames per second of real time, over the last half second
    double frameMs = 0;     // mean time of the work of one presented frame (engine frames + draw)
    double p95Ms = 0;       // 95th percentile of that time over the same half second
    int drawCalls = 0;      // of the last drawn frame (SceneRenderer::stats)
    uint64_t presented = 0; // frames presented since the window opened
    double drawMs = 0;      // the last present: issuing the scene's and the interface's drawing
    double swapMs = 0;      // the last present: the buffer swap (a software rasteriser finishes the frame in it)
};

class Window {
public:
    /// Opens the window and its context, renderers and sound. Returns null with the reason in
    /// `error` when it cannot (no display, no OpenGL 3.3 core context).
    static std::unique_ptr<Window> open(Engine& engine, const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // ---- the loop ----
    /// Handles every pending event. Returns false once the window has been asked to close.
    bool pollEvents();
    /// Handles one event (tests push their own through here or through SDL_PushEvent).
    void handleEvent(const SDL_Event& event);
    /// The window was closed (its close button, SDL_QUIT, or requestClose).
    bool closeRequested() const { return closeRequested_; }
    void requestClose() { closeRequested_ = true; }

    /// Before each engine frame: feeds the per-frame mouse axes (with device input).
    void beginFrame();
    /// After each engine frame: updates the sound output; zeroes the per-frame mouse axes.
    void endFrame();
    /// beginFrame, engine.frame(), endFrame.
    void engineFrame();
    /// Draws the current state of the game and shows it: viewport, scene, UI (with the overlay
    /// when on), swap. `workMs`: time spent on the engine frames since the last present, for
    /// the overlay's frame time.
    void present(double workMs = 0);
    /// Draws the current state into the back buffer without showing it.
    void drawFrame();

    /// Draws the current state again and saves it as a PNG of the drawable size. The folder must
    /// exist. False with the reason in `error`.
    bool saveScreenshot(const std::filesystem::path& file, std::string& error);
    /// The current state as drawn, RGB bytes, top row first (drawFrame then a read of the back buffer).
    std::vector<uint8_t> readFrame(int& width, int& height);

    // ---- state ----
    int drawableWidth() const;
    int drawableHeight() const;
    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    bool overlayShown() const { return overlay_; }
    void setOverlayShown(bool on) { overlay_ = on; }
    bool minimised() const { return minimised_; }
    bool focused() const { return focused_; }
    const FrameStats& stats() const { return stats_; }
    /// The lines the overlay shows now.
    std::vector<std::string> overlayLines() const;

    Engine& engine() { return *engine_; }
    SceneRenderer& sceneRenderer() { return *scene_; }
    UiRenderer& uiRenderer() { return *ui_; }
    AudioOutput& audioOutput() { return *audio_; }
    SDL_Window* sdlWindow() { return window_; }

private:
    Window(Engine& engine, const WindowOptions& options);
    void handleKey(const SDL_Event& e, bool down);
    void updatePaused();
    /// A position in window units to drawable pixels.
    Vec2 toDrawable(float x, float y) const;
    void pointerDown(Vec2 p);
    void pointerMove(Vec2 p);
    void pointerUp(Vec2 p);

    Engine* engine_;
    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    uint32_t initialised_ = 0;  // SDL subsystems this window initialised
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    std::unique_ptr<AudioOutput> audio_;
    std::vector<void*> controllers_;  // SDL_GameController*

    bool closeRequested_ = false;
    bool fullscreen_ = false;
    bool overlay_ = false;
    bool focused_ = true;
    bool minimised_ = false;
    bool paused_ = false;  // what the engine was last told

    // Keys, buttons, sticks and motion turned into virtual keys and axes through the content's
    // binding table; only with device input.
    std::unique_ptr<DeviceInput> devices_;
    uint64_t bindingsRevision_ = 0;  // of the table the devices play by
    // The pointer: the mouse, or the first touch while one is down.
    bool pointerIsDown_ = false;
    int64_t touchFinger_ = -1;  // SDL_FingerID of the first touch, -1 when none
    Vec2 pointer_{0, 0};

    FrameStats stats_;
    double statsWindowStart_ = 0;  // seconds, SDL performance counter
    std::vector<double> statsWorkMs_;  // the work of each frame of the current half second
};

}  // namespace bh
