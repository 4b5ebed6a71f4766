// A hidden SDL window with an OpenGL 3.3 core context, for tests that draw. The window tests run
// under Xvfb (see tests/CMakeLists.txt); without a display they are skipped.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/display/gl.h"
#include "platform/display/scene_renderer.h"
#include "platform/display/ui_renderer.h"
#include "platform/engine.h"

namespace bhtest {

class GlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1280, kHeight = 720;

    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        glViewport(0, 0, kWidth, kHeight);
    }

    void TearDown() override {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    /// The back buffer as RGBA bytes, top row first.
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<uint8_t> flipped(rows.size());
        const size_t stride = static_cast<size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                        flipped.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * stride));
        return flipped;
    }

    /// Mean colour (0..255 per channel) of the pixel rectangle x0..x1, y0..y1 (top-left origin).
    static std::array<double, 4> mean(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
        std::array<double, 4> sum{};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 4; ++c) sum[c] += px[(static_cast<size_t>(y) * kWidth + x) * 4 + c];
        const double n = static_cast<double>(x1 - x0) * (y1 - y0);
        for (auto& s : sum) s /= n;
        return sum;
    }

    /// Share of pixels in the region for which `match(r, g, b)` holds.
    static double coverage(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1,
                           const std::function<bool(int, int, int)>& match) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kWidth), y1 = std::min(y1, kHeight);
        if (x1 <= x0 || y1 <= y0) return 0;
        size_t hits = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
                hits += match(p[0], p[1], p[2]);
            }
        return static_cast<double>(hits) / (static_cast<double>(x1 - x0) * (y1 - y0));
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};


/// A GL test with the game booted and both renderers, for tests that draw the game's own scenes.
class GameGlTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine = std::make_unique<bh::Engine>(bh::Engine::Options{});
        engine->boot();
        engine->frame();
        scene = std::make_unique<bh::SceneRenderer>();
        ui = std::make_unique<bh::UiRenderer>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }

    void TearDown() override {
        ui.reset();
        scene.reset();
        engine.reset();
        GlTest::TearDown();
    }

    std::unique_ptr<bh::Engine> engine;
    std::unique_ptr<bh::SceneRenderer> scene;
    std::unique_ptr<bh::UiRenderer> ui;
};

}  // namespace bhtest
