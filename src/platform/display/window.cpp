/*
 * Turns SDL events into engine input and engine state into presented OpenGL frames. Events go
 * through handleEvent, which feeds the binding devices and the pointer calls; these write to the
 * engine's input and the UI, which share one pointer for mouse and touch. A loop polls events,
 * runs engineFrame as often as it needs, then calls present, which draws scene before UI and
 * gathers timing. The GL context must be current for drawing and must outlive both renderers, so
 * opening builds them last and the destructor frees them first. With device input off, the
 * devices, the pointer and pausing are left out.
 */
#include "platform/display/window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/display/audio_output.h"
#include "platform/display/gl.h"
#include "platform/display/scene_renderer.h"
#include "platform/display/ui_layout.h"
#include "platform/display/ui_renderer.h"
#include "platform/engine.h"
#include "platform/engine/content.h"
#include "platform/touch_input.h"
#include "platform/touch_input/bindings.h"

namespace bh {

namespace fs = std::filesystem;

namespace {

// The counter's origin is arbitrary, so only differences between two calls mean anything.
double secondsNow() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Rounds to the given number of decimals, so fixed(16.666, 2) gives "16.67". snprintf cuts text
// that does not fit the buffer instead of writing past it.
std::string fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

// ---- opening and closing ----

Window::Window(Engine& engine, const WindowOptions& options) : engine_(&engine), options_(options) {}

// Each early return destroys the half-built window, and the destructor checks what exists before
// releasing it. A new step here therefore needs no cleanup of its own, as long as the destructor
// can tell whether it happened.
std::unique_ptr<Window> Window::open(Engine& engine, const WindowOptions& options, std::string& error) {
    std::unique_ptr<Window> w(new Window(engine, options));
    SDL_SetHint(SDL_HINT_APP_NAME, "Backhoe");
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool driverAsked = asked && *asked;
    // A variable that is set but empty counts as not set, the same rule as for the driver name
    // above.
    auto envSet = [](const char* name) {
        const char* v = SDL_getenv(name);
        return v && *v;
    };
    if (!driverAsked && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
        error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Recorded only once the subsystem has started, because the destructor quits exactly the bits
    // collected here. SDL counts starts and quits per subsystem, so quitting one that never
    // started here would upset another user of it.
    w->initialised_ |= SDL_INIT_VIDEO;
    // Without a display SDL falls back on drivers that draw nowhere (offscreen, dummy). Those count
    // as no display unless asked for by name (SDL_VIDEODRIVER=offscreen).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && !driverAsked && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "no display to open a window on (none answers at DISPLAY or WAYLAND_DISPLAY)";
        return nullptr;
    }
    if (options.deviceInput) {
        // No controllers is no reason to stop: the keyboard and mouse still play.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) w->initialised_ |= SDL_INIT_GAMECONTROLLER;
    }

    // SDL reads these attributes when the window and context are created, so they have to be set
    // before SDL_CreateWindow; later changes would not affect this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (!w->window_) {
        error = std::string("the window could not be made (") + SDL_GetError() + ")";
        return nullptr;
    }
    if (options.deviceInput) {
        // A bad table is reported (the content check names it too) and play goes on with the defaults.
        try {
            // Loads the content's table before the devices are built from it below. A ContentError
            // ends up in the log and does not stop the opening.
            loadContentBindings(engine.content().root());
        } catch (const ContentError& e) {
            engine.log().write(e.message() + "; playing with the built-in bindings");
        }
        // The devices play by the table in force: the content's with the player's choices over it.
        ControlBindings& bindings = ControlBindings::get();
        w->devices_ = std::make_unique<DeviceInput>(bindings.table());
        // Remembers which table the devices were built from; beginFrame compares this number to
        // notice a later change.
        w->bindingsRevision_ = bindings.revision();
    } else {
        ControlBindings::get();  // the on-screen controls still name their keys
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("no OpenGL 3.3 core context could be made (") + SDL_GetError() + ")";
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(w->window_, w->context_) != 0) {
        error = std::string("the OpenGL context could not be made current (") + SDL_GetError() + ")";
        return nullptr;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Joins the version into one number: 3.3 gives 33 and passes, 4.0 gives 40 and passes, 3.2
    // gives 32 and is refused. If the queries fail, both stay 0 and the context is refused too.
    if (major * 10 + minor < 33) {
        error = "the OpenGL context is version " + std::to_string(major) + "." + std::to_string(minor) +
                ", the game needs 3.3 core";
        return nullptr;
    }
    // Vsync where the driver offers it; without it the loops pace themselves.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    IMG_Init(IMG_INIT_PNG);

    // The renderers need the current context made above. An exception from any constructor becomes
    // the error text, and the parts already built are freed with the window.
    try {
        w->scene_ = std::make_unique<SceneRenderer>();
        // Played frames may trade resolution for speed; fixed runs draw the same picture anywhere.
        w->scene_->setAutomaticScale(options.deviceInput);
        w->ui_ = std::make_unique<UiRenderer>(options.fontFile);
        if (options.sound) w->audio_ = std::make_unique<AudioOutput>(engine);
    } catch (const std::exception& e) {
        error = std::string("the renderers could not start: ") + e.what();
        return nullptr;
    }
    // Starts the first measuring period now, so the time spent opening does not lower the first
    // fps figure.
    w->statsWindowStart_ = secondsNow();
    return w;
}

Window::~Window() {
    // Renderers free their GL objects: the context must still be current.
    if (window_ && context_) SDL_GL_MakeCurrent(window_, context_);
    // Sound and renderers go before the context and the window, since GL objects can only be
    // deleted while their context exists.
    audio_.reset();
    ui_.reset();
    scene_.reset();
    for (void* c : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
    controllers_.clear();
    // Keys and axes the devices held are released: the engine outlives the window.
    if (DeviceInput* d = devices_.get()) {
        // releaseAll only changes the device state; apply carries the releases into the engine's
        // input, so it has to follow before the devices are destroyed.
        d->releaseAll();
        d->apply(engine_->input());
        devices_.reset();
    }
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    // Comes last, after the controllers and the window that depend on these subsystems are closed.
    // Zero means nothing was started, for example when opening failed for lack of a display.
    if (initialised_) SDL_QuitSubSystem(initialised_);
}

// ---- events ----

bool Window::pollEvents() {
    // Empties the whole queue before answering, so events queued behind a close request are still
    // handled.
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    return !closeRequested_;
}

void Window::handleEvent(const SDL_Event& e) {
    const bool devices = options_.deviceInput;
    // What was pressed, by name, for the settings that wait for the next key to bind.
    if (devices)
        if (std::string pressed = pressedSource(e); !pressed.empty()) engine_->input().notePress(pressed);
    // Keyboard, mouse and controller events go through the binding table into the engine's input.
    auto feedDevices = [this](const SDL_Event& ev) {
        // Applies to the engine's input only when the event was one the devices took.
        if (DeviceInput* d = devices_.get(); d && feedSdlEvent(*d, ev)) d->apply(engine_->input());
    };
    // Which device the player uses decides whether the on-screen controls show.
    auto used = [this, devices](InputDevice d) {
        if (devices) engine_->input().setLastDevice(d);
    };
    const Uint32 id = SDL_GetWindowID(window_);
    switch (e.type) {
    case SDL_QUIT:
        closeRequested_ = true;
        break;
    case SDL_WINDOWEVENT:
        // Window events carry the id of their window; those of another window must not close or
        // pause this one.
        if (e.window.windowID != id) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closeRequested_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
        case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
        default: break;
        }
        // Runs after any event of this window, including those that change neither flag;
        // updatePaused ignores calls that leave the result the same.
        updatePaused();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(e, e.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        // SDL also reports touches as mouse events under this id. They are dropped here and in the
        // button and wheel cases, as the finger events below already handle the touch.
        if (!devices || e.motion.which == SDL_TOUCH_MOUSEID) break;
        feedDevices(e);
        // While a finger is the pointer, the mouse still feeds the devices but may not move the
        // pointer away from it.
        if (touchFinger_ < 0) pointerMove(toDrawable(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!devices || e.button.which == SDL_TOUCH_MOUSEID) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (down) used(InputDevice::KeyboardMouse);
        feedDevices(e);
        if (e.button.button == SDL_BUTTON_LEFT && touchFinger_ < 0) {
            const Vec2 p = toDrawable(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (down) pointerDown(p);
            else pointerUp(p);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (!devices || e.wheel.which == SDL_TOUCH_MOUSEID) break;
        used(InputDevice::KeyboardMouse);
        feedDevices(e);
        float steps = e.wheel.preciseY;
        // A flipped wheel (natural scrolling) reports the opposite sign; turning it back keeps
        // positive as away from the user, which UiRenderer::wheel expects.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        ui_->wheel(*engine_, toDrawable(static_cast<float>(mx), static_cast<float>(my)), steps, drawableWidth(),
                   drawableHeight());
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (!devices) break;
        // Finger positions are fractions of the window from 0 to 1, so they scale straight to
        // drawable pixels without toDrawable: 0.5 on a 1280 pixel wide drawable is 640.
        const Vec2 p(e.tfinger.x * static_cast<float>(drawableWidth()), e.tfinger.y * static_cast<float>(drawableHeight()));
        if (e.type == SDL_FINGERDOWN) {
            used(InputDevice::Touch);
            if (touchFinger_ >= 0 || pointerIsDown_) break;  // only the first touch is the pointer
            touchFinger_ = static_cast<int64_t>(e.tfinger.fingerId);
            pointerDown(p);
        } else if (static_cast<int64_t>(e.tfinger.fingerId) == touchFinger_) {
            if (e.type == SDL_FINGERMOTION) {
                if (DeviceInput* d = devices_.get()) {
                    // The drag is the step from the last pointer position, so it must be taken
                    // before pointerMove overwrites it. A finger going from x 100 to 130 gives 30.
                    d->touchDrag(p.x - pointer_.x, p.y - pointer_.y);
                    d->apply(engine_->input());
                }
                pointerMove(p);
            } else {
                pointerUp(p);
                touchFinger_ = -1;
            }
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        if (!devices) break;
        // For an added device `which` is a device index, while for a removed one it is an instance
        // id, hence the different lookup there. Opening a controller that is already open returns
        // the same pointer with one more reference.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            if (std::find(controllers_.begin(), controllers_.end(), c) == controllers_.end()) controllers_.push_back(c);
            else SDL_GameControllerClose(c);  // opened twice: drop the extra reference
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (devices) feedDevices(e);  // its buttons and sticks let go
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
            auto* c = static_cast<SDL_GameController*>(*it);
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cdevice.which) {
                SDL_GameControllerClose(c);
                // Erasing invalidates the iterator, so the loop has to end here.
                controllers_.erase(it);
                break;
            }
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        // A stick resting near its centre reports small motions: only a real push counts as use.
        if (e.type == SDL_CONTROLLERBUTTONDOWN || (e.type == SDL_CONTROLLERAXISMOTION && std::abs(e.caxis.value) > 16000))
            used(InputDevice::Pad);
        if (devices) feedDevices(e);
        break;
    default:
        break;
    }
}

// A window id of 0 is accepted as well, which lets through key events that name no window.
void Window::handleKey(const SDL_Event& e, bool down) {
    if (e.key.windowID != 0 && e.key.windowID != SDL_GetWindowID(window_)) return;
    const SDL_Keycode sym = e.key.keysym.sym;
    // Holding a key sends repeated key-downs; ignoring them makes one press toggle once. F3 works
    // without device input, F11 is tied to it.
    if (down && !e.key.repeat) {
        if (sym == SDLK_F3) overlay_ = !overlay_;
        if (sym == SDLK_F11 && options_.deviceInput) setFullscreen(!fullscreen_);
    }
    if (!options_.deviceInput || e.key.repeat) return;
    if (down) engine_->input().setLastDevice(InputDevice::KeyboardMouse);
    if (DeviceInput* d = devices_.get(); d && feedSdlEvent(*d, e)) d->apply(engine_->input());
}

// Pauses while either reason holds: a window that regains focus but is still minimised stays
// paused. The engine is told only when the combined state changes.
void Window::updatePaused() {
    if (!options_.deviceInput) return;
    const bool paused = !focused_ || minimised_;
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        // Key-up events go to whichever window has the focus now: release what is held here.
        if (DeviceInput* d = devices_.get()) {
            d->releaseAll();
            d->apply(engine_->input());
        }
        // Ends a press still in progress at its last known position, since the real release may go
        // to another window. Clearing the finger afterwards lets the next touch become the
        // pointer.
        if (pointerIsDown_) pointerUp(pointer_);
        touchFinger_ = -1;
    }
    engine_->setApplicationPaused(paused);
}

// Mouse events use window units, which high-DPI displays map to more pixels: with a 1280 wide
// window and a 2560 wide drawable, x 100 becomes 200. A window size of 0 falls back to a factor of
// 1 to avoid dividing by zero.
Vec2 Window::toDrawable(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(drawableWidth()) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(drawableHeight()) / static_cast<float>(wh) : 1.0f;
    return {x * sx, y * sy};
}

void Window::pointerDown(Vec2 p) {
    pointer_ = p;
    pointerIsDown_ = true;
    engine_->input().setPointer(p, true);
    // A press on a control is the control's: its drag does not turn the camera. Plain pictures
    // do not stop the drag.
    if (DeviceInput* d = devices_.get()) {
        // Tests against a layout computed at the current drawable size, before the UI handles the
        // press. The result is set again on each press, so a block from an earlier press does not
        // linger.
        const UiHit h = hitTest(layoutUi(*engine_, drawableWidth(), drawableHeight()), p);
        d->setDragBlocked(h.button || h.slider || h.scroll || h.hold || h.joystick);
    }
    ui_->pointerDown(*engine_, p, drawableWidth(), drawableHeight());
}

void Window::pointerMove(Vec2 p) {
    pointer_ = p;
    engine_->input().setPointer(p, pointerIsDown_);
    ui_->pointerMove(*engine_, p, drawableWidth(), drawableHeight());
}

void Window::pointerUp(Vec2 p) {
    pointer_ = p;
    pointerIsDown_ = false;
    engine_->input().setPointer(p, false);
    ui_->pointerUp(*engine_, p, drawableWidth(), drawableHeight());
}

// ---- frames ----

void Window::beginFrame() {
    // The motion since the last frame is this frame's; the next frame's starts from zero.
    if (DeviceInput* d = devices_.get()) {
        // The player changed a binding: the devices play by the new table from now on.
        const ControlBindings& bindings = ControlBindings::get();
        // Held keys are released through the old table before it is replaced; the new one may bind
        // them elsewhere, and the old virtual keys would then stay down.
        if (bindings.revision() != bindingsRevision_) {
            bindingsRevision_ = bindings.revision();
            d->releaseAll();
            d->apply(engine_->input());
            *d = DeviceInput(bindings.table());
        }
        // Order matters: apply hands the gathered motion to the engine, then the devices' endFrame
        // clears it. Swapped, the motion would be lost.
        d->apply(engine_->input());
        d->endFrame();
    }
}

void Window::endFrame() {
    // There is no sound output when the window was opened with sound off.
    if (audio_) audio_->update();
}

void Window::engineFrame() {
    beginFrame();
    engine_->frame();
    endFrame();
}

void Window::drawFrame() {
    const int w = drawableWidth(), h = drawableHeight();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    // A scissor box left on would limit the clear to part of the frame.
    glDisable(GL_SCISSOR_TEST);
    scene_->draw(*engine_, w, h);  // clears the frame itself
    // Binds the window's framebuffer and full viewport again, so the UI does not depend on what
    // the scene pass left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    ui_->draw(*engine_, w, h, overlay_ ? overlayLines() : std::vector<std::string>{});
}

// Counts engine work plus drawing as the frame's time and keeps the swap apart, so waiting for
// vsync does not inflate it.
void Window::present(double workMs) {
    const double start = secondsNow();
    drawFrame();
    const double drawMs = (secondsNow() - start) * 1000.0;
    SDL_GL_SwapWindow(window_);
    scene_->frameShown();
    stats_.drawMs = drawMs;
    stats_.swapMs = (secondsNow() - start) * 1000.0 - drawMs;

    ++stats_.presented;
    stats_.drawCalls = scene_->stats().drawCalls;
    statsWorkMs_.push_back(workMs + drawMs);
    const double now = secondsNow(), elapsed = now - statsWindowStart_;
    // Averages are refreshed once at least half a second has passed: 30 frames in 0.5 s give 60
    // fps. The list holds at least the frame just added, so the divisions and the percentile index
    // are valid.
    if (elapsed >= 0.5) {
        const auto n = static_cast<double>(statsWorkMs_.size());
        stats_.fps = n / elapsed;
        double sum = 0;
        for (double v : statsWorkMs_) sum += v;
        stats_.frameMs = sum / n;
        // Nearest-rank percentile: for 30 frames, 0.95 * 30 = 28.5 rounds up to 29, which is index
        // 28. nth_element puts the right value there without a full sort; the reordering does no
        // harm, as the list is cleared next.
        const auto at = statsWorkMs_.begin() + static_cast<std::ptrdiff_t>(std::ceil(0.95 * n)) - 1;
        std::nth_element(statsWorkMs_.begin(), at, statsWorkMs_.end());
        stats_.p95Ms = *at;
        statsWorkMs_.clear();
        statsWindowStart_ = now;
    }
}

std::vector<std::string> Window::overlayLines() const {
    const RenderStats& r = scene_->stats();
    // A negative pass time is shown as "-" instead of a number.
    const auto pass = [](double v) { return v < 0 ? std::string("-") : fixed(v, 2); };
    return {fixed(stats_.fps, 0) + " fps", "frame " + fixed(stats_.frameMs, 2) + " ms, p95 " + fixed(stats_.p95Ms, 2) + " ms",
            "draw calls " + std::to_string(r.drawCalls) + ", triangles " + std::to_string(r.triangles),
            "shadow pass " + pass(r.shadowMs) + " ms, main pass " + pass(r.mainMs) + " ms, scale " +
                std::to_string(r.scalePercent) + "%"};
}

std::vector<uint8_t> Window::readFrame(int& width, int& height) {
    // Draws afresh because the back buffer's contents are undefined after a swap.
    drawFrame();
    width = drawableWidth();
    height = drawableHeight();
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // By default OpenGL pads rows to 4 bytes. A width of 1281 gives 3843 bytes per row, which
    // would be padded to 3844 and run past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's first row is the bottom one.
    std::vector<uint8_t> flipped(rows.size());
    // Row y goes to height - 1 - y: with 720 rows, row 0 lands at 719.
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * stride), stride,
                    flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * stride));
    return flipped;
}

bool Window::saveScreenshot(const fs::path& file, std::string& error) {
    if (file.empty()) {
        error = "an empty file name";
        return false;
    }
    std::error_code ec;
    const fs::path folder = file.parent_path();
    // An empty parent means a bare file name in the current folder, which needs no check. The path
    // checks come before the drawing, so a bad path costs no frame.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        error = "no folder " + folder.string() + " to write " + file.filename().string() + " into";
        return false;
    }
    if (fs::is_directory(file, ec)) {
        error = file.string() + " is a folder";
        return false;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> px = readFrame(w, h);
    if (w <= 0 || h <= 0) {
        error = "the window has no drawable area";
        return false;
    }
    // The surface borrows the pixels without copying them, so `px` must live until the surface is
    // freed; freeing it leaves the pixels alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 24, w * 3, SDL_PIXELFORMAT_RGB24);
    if (!s) {
        error = std::string("no picture could be made of the frame (") + SDL_GetError() + ")";
        return false;
    }
    const int rc = IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        error = std::string("the PNG could not be written (") + IMG_GetError() + ")";
        // Removes what a failed write may have left at that path. The outcome is ignored, as the
        // write error is the one to report.
        fs::remove(file, ec);
        return false;
    }
    return true;
}

// ---- state ----

int Window::drawableWidth() const {
    // Asked from SDL on each call, so resizing, fullscreen and display changes take effect without
    // a stored size to keep up to date.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

void Window::setFullscreen(bool on) {
    // The flag changes only when SDL succeeds, so after a failure the next F11 tries the same
    // switch again.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

}  // namespace bh
