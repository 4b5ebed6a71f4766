// Draws the user interface over the 3D view and turns pointer input into button clicks and slider
// drags. Canvases draw by sorting order (higher in front); the layout scales from the 1280 x 720
// reference to the window. Needs a current OpenGL 3.3 core context for drawing; layout and hit
// testing work without one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace bh {

class Engine;

class UiRenderer {
public:
    /// `fontFile`: a TrueType font (the game uses Comfortaa Bold of fonts-comfortaa).
    explicit UiRenderer(const std::filesystem::path& fontFile);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Draws every active canvas into the current framebuffer of `width` x `height` pixels, then
    /// `overlay` lines (the frame statistics) in the top-left corner when not empty.
    void draw(Engine& engine, int width, int height, const std::vector<std::string>& overlay = {});

    /// Pointer input in window pixels (origin top left). Returns whether the UI took it (a button
    /// or slider under the pointer). A button clicks when pressed and released over it.
    bool pointerDown(Engine& engine, Vec2 pixel, int width, int height);
    void pointerMove(Engine& engine, Vec2 pixel, int width, int height);
    bool pointerUp(Engine& engine, Vec2 pixel, int width, int height);
    /// Mouse wheel over a scroll view: `steps` notches, positive away from the user.
    void wheel(Engine& engine, Vec2 pixel, float steps, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bh
