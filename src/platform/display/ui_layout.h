// Where the user interface sits in the window and what the pointer hits. Needs no OpenGL: the
// renderer draws from this layout and the pointer handling works headless.
//
// Rectangles are in window pixels, origin top left, y down. Content is written in reference units
// of a 1280 x 720 screen with y up; one reference unit is `scale` pixels.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

/// An axis-aligned rectangle in window pixels (x0, y0 top left; x1, y1 bottom right).
struct UiBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    /// Whether `p` lies inside (edges included on the top left, excluded on the bottom right).
    bool contains(Vec2 p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    /// The overlap of two rectangles (empty when they do not overlap).
    UiBox intersect(const UiBox& o) const;
};

/// Pixels per reference unit for a window: the geometric mean of width / 1280 and height / 720.
float uiScale(int width, int height);

/// The rectangle of `r` inside `parent` at `scale` pixels per reference unit (its own values).
UiBox placeRect(const UiBox& parent, const UiRect& r, float scale);
/// The same with the placement `r` has for a window of `window` reference units.
UiBox placeRect(const UiBox& parent, const UiRect& r, float scale, Vec2 window);

/// The statistics overlay (F3): `lines` lines of `kOverlayTextSize` pixels, at most `textWidth`
/// pixels wide, in the top right corner over the coin display, where no control of the game sits.
constexpr float kOverlayTextSize = 16;
/// The widest the overlay's lines get ("draw calls 99999" and the like), for layout checks.
constexpr float kOverlayMaxTextWidth = 150;
UiBox overlayBox(int width, int height, float textWidth, size_t lines);

/// One active object of a canvas with its rectangle and what it inherits from above.
struct UiNode {
    SceneObject* object = nullptr;
    UiBox rect;
    UiBox clip;               // visible part of the window (scroll views clip their content)
    float alpha = 1;          // product of the canvas groups above (and on) it
    bool interactable = true;  // no canvas group above says otherwise
    bool blocksInput = true;   // false: the pointer passes through it
};

/// One canvas and its objects in drawing order (parents before children, siblings in order).
struct UiCanvasLayout {
    Canvas* canvas = nullptr;
    std::vector<UiNode> nodes;
};

/// Every active canvas, back to front.
struct UiLayout {
    int width = 0, height = 0;
    float scale = 1;
    std::vector<UiCanvasLayout> canvases;
    /// The node of `o`, or nullptr when it is not laid out (inactive or outside every canvas).
    const UiNode* find(const SceneObject* o) const;
};

/// Lays out every active, enabled canvas of the running scenes for a window of `width` x `height`.
UiLayout layoutUi(const Engine& engine, int width, int height);

/// Whether a control (button, slider, hold button, joystick) takes input now (its own flag, enabled, active, its canvas groups).
bool controlLive(const Component& control, const UiNode& node);

/// What the pointer hit: at most one control, or a surface that stops the pointer.
struct UiHit {
    Ref<Button> button;
    Ref<Slider> slider;
    Ref<ScrollView> scroll;
    Ref<HoldButton> hold;
    Ref<Joystick> joystick;
    bool taken = false;  // something of the interface is under the pointer and stops it
};

/// The topmost interactive element under `p`: canvases front to back, within a canvas in reverse
/// drawing order. Visible images stop the pointer; a hit on one goes to the nearest control above it.
UiHit hitTest(const UiLayout& layout, Vec2 p);

/// The knob offset (pad radii, y up, not yet clamped) of a pointer at `p` over a joystick laid out
/// at `rect`: the pad is the largest circle centred in the rectangle.
Vec2 joystickOffset(const UiBox& rect, Vec2 p);

/// Turns pointer presses, moves, releases and wheel notches into clicks, drags and scrolls, and
/// holds hold buttons and joysticks while pressed.
class UiPointer {
public:
    /// A press at `p`; returns whether the interface took it.
    bool down(const UiLayout& layout, Vec2 p);
    /// A move while held or not.
    void move(const UiLayout& layout, Vec2 p);
    /// A release at `p`; returns whether the interface took the press (clicks the pressed button
    /// when released over it).
    bool up(const UiLayout& layout, Vec2 p);
    /// Wheel notches over a scroll view (positive away from the user).
    void wheel(const UiLayout& layout, Vec2 p, float steps);

private:
    void dragSlider(const UiLayout& layout, Vec2 p);
    void dragJoystick(const UiLayout& layout, Vec2 p);
    void scrollBy(const UiLayout& layout, ScrollView& view, Vec2 pixels);
    void release();

    Ref<Button> button_;
    Ref<Slider> slider_;
    Ref<ScrollView> scroll_;       // being dragged
    Ref<ScrollView> scrollAbove_;  // takes over a button press that turns into a drag
    Ref<HoldButton> hold_;         // held until the pointer lets go, wherever it moves
    Ref<Joystick> joystick_;
    Vec2 start_{0, 0}, last_{0, 0};
    bool held_ = false;
    bool taken_ = false;
};

}  // namespace bh
