// The game's window under Xvfb: the context, screenshots, focus and closing, device input, and the
// screenshot command of a headless scenario run. Events are pushed with SDL_PushEvent, as the
// window system would deliver them.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/gl.h"
#include "platform/display/window.h"
#include "platform/display/window_play.h"
#include "platform/engine.h"
#include "platform/touch_input.h"
#include "runner/scenario.h"

namespace {

namespace fs = std::filesystem;

// Creates a fresh folder under the system's temporary directory. mkdtemp overwrites the six X's in
// place, so the pattern has to be a writable string, and it then holds the real path. A failure
// comes back as an empty path, which callers must check before building file names on it.
fs::path makeTempDir(const char* name) {
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// Owns a temporary folder, an engine and a window for one test. SetUp makes only the first two; a
// test calls open() for the window and boot() when it needs a running game. Input tests then push
// SDL events and have them handled by pollEvents() or frame().
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("backhoe-window");
        // A fatal failure here skips the test body but still runs TearDown, which is why TearDown
        // copes with an empty dir and null pointers.
        ASSERT_FALSE(dir.empty());
        bh::Engine::Options o;
        // The data folder lies inside dir, so removing dir also clears whatever the engine writes
        // there.
        o.dataDir = dir / "data";
        engine = std::make_unique<bh::Engine>(o);
    }

    void TearDown() override {
        window.reset();  // before the engine, as the game does
        engine.reset();
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    /// A hidden window without sound; skips the test when there is no display.
    void open(bool deviceInput = true) {
        bh::WindowOptions wo;
        wo.hidden = true;
        wo.sound = false;
        wo.vsync = false;
        wo.deviceInput = deviceInput;
        std::string error;
        // The window is opened on *engine, so the engine must exist first and outlive it.
        // GTEST_SKIP and the assertions below return from open() alone, not from the calling test,
        // so every test checks window again before using it.
        window = bh::Window::open(*engine, wo, error);
        // Only an error that mentions "no display" counts as a skip. Any other reason for a null
        // window falls through to the assertion and fails the test.
        if (!window && error.find("no display") != std::string::npos) GTEST_SKIP() << error;
        ASSERT_NE(window, nullptr) << error;
        ASSERT_TRUE(error.empty()) << error;
    }

    // Queues the event without handling it; nothing changes until pollEvents() runs. SDL_PushEvent
    // returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
    // error, so anything but 1 stops the helper.
    void pushWindowEvent(SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window->sdlWindow());
        e.window.event = static_cast<Uint8>(what);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    void pushKey(SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window->sdlWindow());
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        // The scancode is looked up from the key symbol, so both fields describe the same key
        // whichever one the receiver reads.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    void pushMouseButton(uint8_t button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window->sdlWindow());
        e.button.which = 0;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    /// One engine frame after the pending events, as the play loop runs it.
    void frame() {
        // Events are polled before the engine's frame, so input pushed by a test is visible to the
        // very frame that follows.
        window->pollEvents();
        window->engineFrame();
    }

    fs::path dir;
    std::unique_ptr<bh::Engine> engine;
    std::unique_ptr<bh::Window> window;
};

TEST_F(WindowTest, HiddenWindowHasA33CoreContextAtTheDefaultSize) {
    open();
    if (!window) return;  // skipped: no display
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Folds the version into one number: 3.3 gives 33 and 4.6 gives 46, which pass, while 3.2
    // gives 32 and fails.
    EXPECT_GE(major * 10 + minor, 33);
    int profile = 0;
    ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile), 0) << SDL_GetError();
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    GLint mask = 0;
    // Asks the driver itself; the SDL attribute above is SDL's own answer, and both have to say
    // core profile.
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_EQ(window->drawableWidth(), 1280);
    EXPECT_EQ(window->drawableHeight(), 720);
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(window->closeRequested());
}

TEST_F(WindowTest, ScreenshotIsAPngOfTheDrawableSize) {
    open();
    if (!window) return;  // skipped: no display
    engine->boot();
    for (int i = 0; i < 3; ++i) {
        frame();
        window->present();
    }
    // One present() per loop pass, so three passes must give a count of exactly 3.
    EXPECT_EQ(window->stats().presented, 3u);
    const fs::path file = dir / "shot.png";
    std::string error;
    ASSERT_TRUE(window->saveScreenshot(file, error)) << error;
    SDL_Surface* s = IMG_Load(file.c_str());
    ASSERT_NE(s, nullptr) << IMG_GetError();
    EXPECT_EQ(s->w, 1280);
    EXPECT_EQ(s->h, 720);
    SDL_FreeSurface(s);
    // The same moment drawn twice gives the same picture.
    int w = 0, h = 0;
    // No engine frame runs between the two reads, so the game's state is the same for both and the
    // bytes can be compared exactly. The expected size is three bytes per pixel without row
    // padding: 1280 * 720 * 3 = 2764800.
    const auto a = window->readFrame(w, h);
    const auto b = window->readFrame(w, h);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), static_cast<size_t>(1280) * 720 * 3);
}

TEST_F(WindowTest, ScreenshotIntoAMissingFolderFailsWithTheReason) {
    open();
    if (!window) return;  // skipped: no display
    std::string error;
    EXPECT_FALSE(window->saveScreenshot(dir / "no" / "such" / "shot.png", error));
    EXPECT_NE(error.find("no folder"), std::string::npos) << error;
    // The first missing parent must still be missing: a failed screenshot may not create folders
    // on its way.
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(WindowTest, FocusAndMinimisingPauseTheApplication) {
    open();
    if (!window) return;  // skipped: no display
    engine->boot();
    EXPECT_FALSE(engine->applicationPaused());
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // Polling alone has to change the pause state; no engine frame is run in this test. Each event
    // is polled separately, so the state can be checked between them.
    window->pollEvents();
    EXPECT_TRUE(engine->applicationPaused());
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    window->pollEvents();
    EXPECT_FALSE(engine->applicationPaused());
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    window->pollEvents();
    EXPECT_TRUE(engine->applicationPaused());
    EXPECT_TRUE(window->minimised());
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    window->pollEvents();
    // Restoring resumes the game by itself, as no focus event is pushed after the minimising.
    EXPECT_FALSE(engine->applicationPaused());
}

TEST_F(WindowTest, LosingFocusReleasesHeldKeys) {
    open();
    if (!window) return;  // skipped: no display
    engine->boot();
    // No key-up is pushed for W later, so only the loss of focus can account for the key no longer
    // being held.
    pushKey(SDLK_w, true);
    frame();
    EXPECT_TRUE(engine->input().held(bh::KeyCode::W));
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
    EXPECT_FALSE(engine->input().held(bh::KeyCode::W));
}

TEST_F(WindowTest, WithoutDeviceInputFocusAndKeysChangeNothing) {
    open(false);
    if (!window) return;  // skipped: no display
    engine->boot();
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushKey(SDLK_a, true);
    frame();
    EXPECT_FALSE(engine->applicationPaused());
    EXPECT_FALSE(engine->input().held(bh::KeyCode::A));
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // Closing still works with device input off; pollEvents() returns false to tell the loop to
    // stop.
    EXPECT_FALSE(window->pollEvents());
}

TEST_F(WindowTest, ClosingTheWindowEndsTheLoop) {
    open();
    if (!window) return;  // skipped: no display
    EXPECT_TRUE(window->pollEvents());
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(window->pollEvents());
    EXPECT_TRUE(window->closeRequested());
}

TEST_F(WindowTest, QuitEventEndsTheLoop) {
    open();
    if (!window) return;  // skipped: no display
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_FALSE(window->pollEvents());
}

TEST_F(WindowTest, KeysReachTheEngineByKeyCodeName) {
    open();
    if (!window) return;  // skipped: no display
    engine->boot();
    const std::pair<SDL_Keycode, bh::KeyCode> keys[] = {
        {SDLK_a, bh::KeyCode::A},           {SDLK_z, bh::KeyCode::Z},
        {SDLK_7, bh::KeyCode::Alpha7},      {SDLK_0, bh::KeyCode::Alpha0},
        {SDLK_UP, bh::KeyCode::UpArrow},    {SDLK_LEFT, bh::KeyCode::LeftArrow},
        {SDLK_LSHIFT, bh::KeyCode::LeftShift}, {SDLK_RSHIFT, bh::KeyCode::RightShift},
        {SDLK_SPACE, bh::KeyCode::Space},   {SDLK_RETURN, bh::KeyCode::Return},
        {SDLK_ESCAPE, bh::KeyCode::Escape}, {SDLK_KP_5, bh::KeyCode::Keypad5},
    };
    // Press and release go into separate frames because pressed() and released() are checked in
    // the frame that handles the change, while held() must stay true from one to the other.
    for (auto [sym, code] : keys) {
        SCOPED_TRACE(bh::keyName(code));
        pushKey(sym, true);
        frame();
        EXPECT_TRUE(engine->input().pressed(code));
        EXPECT_TRUE(engine->input().held(code));
        pushKey(sym, false);
        frame();
        EXPECT_TRUE(engine->input().released(code));
        EXPECT_FALSE(engine->input().held(code));
    }
}

TEST_F(WindowTest, F3TogglesTheOverlay) {
    open();
    if (!window) return;  // skipped: no display
    EXPECT_FALSE(window->overlayShown());
    pushKey(SDLK_F3, true);
    // The release is queued too, so that a toggle reacting to both press and release would end up
    // hidden again and fail below.
    pushKey(SDLK_F3, false);
    window->pollEvents();
    EXPECT_TRUE(window->overlayShown());
    const auto lines = window->overlayLines();
    // Fatal, because the checks below index up to lines[3].
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("fps"), std::string::npos);
    EXPECT_NE(lines[1].find("p95"), std::string::npos);
    EXPECT_NE(lines[2].find("draw calls"), std::string::npos);
    EXPECT_NE(lines[2].find("triangles"), std::string::npos);
    EXPECT_NE(lines[3].find("main pass"), std::string::npos);
}

TEST_F(WindowTest, F11TogglesFullscreen) {
    open();
    if (!window) return;  // skipped: no display
    EXPECT_FALSE(window->fullscreen());
    pushKey(SDLK_F11, true);
    pushKey(SDLK_F11, false);
    window->pollEvents();
    EXPECT_TRUE(window->fullscreen());
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    pushKey(SDLK_F11, true);
    window->pollEvents();
    EXPECT_FALSE(window->fullscreen());
    // The desktop fullscreen flag includes the SDL_WINDOW_FULLSCREEN bit, so a clear bit rules out
    // both kinds of fullscreen.
    EXPECT_FALSE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(WindowTest, MouseButtonsMotionAndWheel) {
    open();
    if (!window) return;  // skipped: no display
    engine->boot();
    pushMouseButton(SDL_BUTTON_LEFT, true, 100, 200);
    pushMouseButton(SDL_BUTTON_RIGHT, true, 100, 200);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = SDL_GetWindowID(window->sdlWindow());
    m.motion.x = 110;
    m.motion.y = 195;
    m.motion.xrel = 10;
    m.motion.yrel = -5;
    ASSERT_EQ(SDL_PushEvent(&m), 1);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = m.motion.windowID;
    w.wheel.y = 2;
    w.wheel.preciseY = 2;
    ASSERT_EQ(SDL_PushEvent(&w), 1);
    frame();
    EXPECT_TRUE(engine->input().held(bh::KeyCode::MouseLeft));
    EXPECT_TRUE(engine->input().held(bh::KeyCode::MouseRight));
    EXPECT_FALSE(engine->input().held(bh::KeyCode::MouseMiddle));
    // Motion is scaled by 0.1: xrel 10 gives 1.0. SDL's y grows downwards, so yrel -5 turns into
    // +0.5. The wheel's 2 steps give 0.2.
    EXPECT_FLOAT_EQ(engine->input().axis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(engine->input().axis("Mouse Y"), 0.5f);  // up is positive
    EXPECT_FLOAT_EQ(engine->input().axis("Mouse ScrollWheel"), 0.2f);
    EXPECT_TRUE(engine->input().pointerDown());
    EXPECT_FLOAT_EQ(engine->input().pointer().x, 110.0f);
    EXPECT_FLOAT_EQ(engine->input().pointer().y, 195.0f);
    // Deltas are per frame.
    frame();
    EXPECT_FLOAT_EQ(engine->input().axis("Mouse X"), 0.0f);
    EXPECT_FLOAT_EQ(engine->input().axis("Mouse ScrollWheel"), 0.0f);
    pushMouseButton(SDL_BUTTON_LEFT, false, 110, 195);
    frame();
    EXPECT_FALSE(engine->input().held(bh::KeyCode::MouseLeft));
    // The right button was never released, so this also shows that the pointer's state follows the
    // left button.
    EXPECT_FALSE(engine->input().pointerDown());
}

TEST_F(WindowTest, FirstTouchIsThePointer) {
    open();
    if (!window) return;  // skipped: no display
    engine->boot();
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 7;
    // SDL gives touch positions as fractions of the window: 0.5 * 1280 = 640 and 0.25 * 720 = 180.
    // Had the second finger at 0.9 taken over, x would be 1152.
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    ASSERT_EQ(SDL_PushEvent(&f), 1);
    SDL_Event g = f;  // a second finger does not move the pointer
    g.tfinger.fingerId = 8;
    g.tfinger.x = 0.9f;
    ASSERT_EQ(SDL_PushEvent(&g), 1);
    frame();
    EXPECT_TRUE(engine->input().pointerDown());
    EXPECT_NEAR(engine->input().pointer().x, 640.0f, 0.5f);
    EXPECT_NEAR(engine->input().pointer().y, 180.0f, 0.5f);
    f.type = SDL_FINGERUP;
    ASSERT_EQ(SDL_PushEvent(&f), 1);
    frame();
    // Finger 8 is still down here; the pointer is not handed on to it when the first finger lifts.
    EXPECT_FALSE(engine->input().pointerDown());
}

TEST_F(WindowTest, ControllerButtonsArePadButtons) {
    open();
    if (!window) return;  // skipped: no display
    engine->boot();
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    e.cbutton.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    EXPECT_TRUE(engine->input().held(bh::KeyCode::PadButton0));
    EXPECT_TRUE(engine->input().held(bh::KeyCode::PadButton7));
    // The event still carries START from the second push, so this releases START and leaves A
    // held.
    e.type = SDL_CONTROLLERBUTTONUP;
    e.cbutton.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    EXPECT_FALSE(engine->input().held(bh::KeyCode::PadButton7));
    EXPECT_TRUE(engine->input().held(bh::KeyCode::PadButton0));
}

// The play loop ends when its window is closed (here: the quit event that closing the last window,
// or Ctrl-C, sends) and shuts the game down: status 0, the log written.
TEST(PlayLoop, EndsWhenTheWindowIsClosed) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path dir = makeTempDir("backhoe-play");
    ASSERT_FALSE(dir.empty());
    bh::Engine::Options o;
    o.dataDir = dir;
    // Written by the closer thread and read by the test after join().
    std::atomic<bool> pushed{false};
    // playInWindow() blocks this thread until the game ends, so the quit event has to come from
    // another one.
    std::thread closer([&] {
        // Once the window system is up, let the game run a moment, then close.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The time limit keeps join() from waiting forever if video never starts.
        while (!SDL_WasInit(SDL_INIT_VIDEO) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SDL_Event e{};
        e.type = SDL_QUIT;
        pushed = SDL_PushEvent(&e) == 1;
    });
    const auto start = std::chrono::steady_clock::now();
    const int status = bh::playInWindow(o);
    // Measured before join(), so the closer's own waiting is not counted if the game returns
    // early.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    closer.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 30.0);
    std::ifstream log(dir / "backhoe.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Scene loaded: Splash"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(dir / "settings.db"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A headless run writes nothing for `screenshot` and says so once; the lines count as passed.
TEST(HeadlessScreenshot, WritesNothingAndSaysSoOnce) {
    const fs::path dir = makeTempDir("backhoe-headless-shot");
    ASSERT_FALSE(dir.empty());
    const fs::path scenario = dir / "shot.scenario";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // scenario is read.
    std::ofstream(scenario) << "run 0.1\nscreenshot " << (dir / "a.png").string() << "\nscreenshot "
                            << (dir / "b.png").string() << "\n";
    bh::ScenarioOptions so;
    so.file = scenario;
    so.headless = true;
    ::testing::internal::CaptureStdout();
    const int status = bh::runScenario(so);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << out;
    EXPECT_FALSE(fs::exists(dir / "a.png"));
    EXPECT_FALSE(fs::exists(dir / "b.png"));
    const std::string note = "screenshot: headless run, nothing written";
    const size_t at = out.find(note);
    EXPECT_NE(at, std::string::npos) << out;
    // Searching from at + 1 finds a second copy of the note, if there is one.
    EXPECT_EQ(out.find(note, at + 1), std::string::npos) << out;
    // The script has three lines, but the two counted are the screenshots; "run" is not among
    // them.
    EXPECT_NE(out.find("2 passed, 0 failed"), std::string::npos) << out;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
