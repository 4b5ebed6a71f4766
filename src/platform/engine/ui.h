// User-interface elements as scene components. Headless, they are the model that the game reads
// and writes; the window build draws them.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/audio.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"
#include "platform/touch_input.h"

namespace bh {

/// Root of a user-interface tree; canvases are drawn by sorting order, higher in front.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    /// Draws its untextured images in the game's style: smaller ones as panels and button faces
    /// (rounded, with a soft shadow, pressed ones sunk in), screen-sized ones shaded top to bottom.
    /// Off: flat rectangles.
    bool styled = false;
    static void describe(TypeBuilder<Canvas>& t);
};

/// Fades a whole user-interface subtree (1 visible, 0 invisible) and can stop its input.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksInput = true;
    static void describe(TypeBuilder<CanvasGroup>& t);
};

/// Placement of a user-interface element relative to its parent's rectangle (reference 1280 x 720).
/// Another placement of an element for windows of another shape: it applies while the window,
/// measured in reference units (its pixels over the interface scale), is at most `maxWidth` wide and
/// at most `maxHeight` high. The values it leaves out keep the element's own.
struct UiPlacement {
    static constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
    float maxWidth = std::numeric_limits<float>::infinity();
    float maxHeight = std::numeric_limits<float>::infinity();
    Vec2 anchorMin{kKeep, kKeep}, anchorMax{kKeep, kKeep}, pivot{kKeep, kKeep};
    Vec2 anchoredPosition{kKeep, kKeep}, size{kKeep, kKeep};
    static void describe(TypeBuilder<UiPlacement>& t);
};

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 size{100, 100};
    /// Placements for other window shapes; the first that applies is used.
    std::vector<UiPlacement> placements;
    /// The placement that applies to a window of `width` x `height` reference units: null when
    /// none does (the element's own values).
    const UiPlacement* placementFor(float width, float height) const;
    static void describe(TypeBuilder<UiRect>& t);
};

/// A coloured or textured rectangle; a filled image shows only `fillAmount` of itself.
class Image : public Component {
public:
    enum class Type { Simple = 0, Filled = 1 };
    Color color;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Material> material;
    /// An icon of the interface's atlas by name ("coin"), drawn instead of `texture`.
    std::shared_ptr<Icon> icon;
    Type imageType = Type::Simple;
    float fillAmount = 1;
    static void describe(TypeBuilder<Image>& t);
};

/// A text label.
class Text : public Component {
public:
    enum class Align { Left = 0, Center = 1, Right = 2 };
    std::string text;
    int fontSize = 24;
    Color color{0, 0, 0, 1};
    Align alignment = Align::Center;
    static void describe(TypeBuilder<Text>& t);
};

/// One operation bound to a control in the content: a component type's operation on a target
/// object, or a static operation of a type when there is no target.
struct Binding {
    Ref<SceneObject> target;
    bool hasTarget = false;  // false: a static operation of `type`
    std::string type;
    std::string op;
    OpArg arg;
    /// Runs the operation; logs and does nothing when the target is gone.
    void invoke() const;
};

template <>
struct Codec<Binding> {
    static constexpr ValueKind kind = ValueKind::Binding;
    static std::string typeName() { return "binding"; }
    static void read(Binding& v, const Json& j, ReadContext& ctx);
    static Json write(const Binding& v);
    static void remap(Binding& v, const RemapTable& t) { Codec<Ref<SceneObject>>::remap(v.target, t); }
};

/// A pressable control that runs its bound operations when clicked while active and interactable.
class Button : public Component {
public:
    bool interactable = true;
    std::vector<Binding> onClick;
    /// Listeners added by code at run time (not saved with the content).
    std::vector<std::function<void()>> listeners;
    /// Multiplies its image's colour while held down by the pointer.
    Color pressedTint{0.75f, 0.75f, 0.75f, 1};
    /// Multiplies its image's colour while it cannot be clicked.
    Color disabledTint{0.6f, 0.6f, 0.6f, 0.6f};
    /// Held down by the pointer right now (set by the window build, not saved).
    bool pressed = false;

    /// A click by the player: runs the bindings and listeners if active and interactable.
    /// Returns whether anything ran.
    bool click();
    static void describe(TypeBuilder<Button>& t);
};

/// A control that holds a value between `minValue` and `maxValue`.
class Slider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    bool interactable = true;
    std::vector<Binding> onValueChanged;
    float value() const { return value_; }
    /// Sets the value (clamped to the range) and runs the change bindings when it changed.
    void setValue(float v);
    /// A drag by the player: sets the value only while active, enabled and interactable.
    /// Returns whether the slider took the drag.
    bool drag(float v);
    static void describe(TypeBuilder<Slider>& t);

private:
    bool isLive() const;
    float value_ = 0;
};

/// A viewport whose content child moves with drags and the mouse wheel; the content is clipped to
/// the viewport's rectangle.
class ScrollView : public Component {
public:
    /// The moving object; unset: the first child.
    Ref<SceneObject> content;
    bool horizontal = false;
    bool vertical = true;
    /// Added to the content's anchored position (reference units); positive y shows lower parts.
    Vec2 offset{0, 0};
    /// Reference units per wheel notch.
    float wheelStep = 60;
    /// The object that moves, or nullptr.
    SceneObject* contentObject() const;
    static void describe(TypeBuilder<ScrollView>& t);
};

/// An on-screen control: while the pointer holds it down it holds a virtual key and/or sets an axis
/// to exactly -1 or 1 (the arm joints react only to those values); letting go releases both.
class HoldButton : public Component {
public:
    KeyCode key = KeyCode::None;  // None: holds no key
    std::string axis;             // empty: sets no axis
    int direction = 1;            // the axis while held: 1, or -1 when negative
    bool interactable = true;
    /// Multiplies its image's colour while held down.
    Color pressedTint{0.75f, 0.75f, 0.75f, 1};
    /// Held down by the pointer right now.
    bool pressed() const { return pressed_; }
    /// The pointer pressed it: holds its key and sets its axis, only while active and interactable.
    /// Returns whether it took the press.
    bool press();
    /// The pointer let go (or the control went away): releases what the press held.
    void release();
    void onDisable() override { release(); }
    void onDestroy() override { release(); }
    static void describe(TypeBuilder<HoldButton>& t);

private:
    bool pressed_ = false;
    KeyCode heldKey_ = KeyCode::None;  // what the press holds, kept in case the fields change
    std::string heldAxis_;
};

/// An on-screen control: a round pad whose knob follows the pointer within the pad's radius and
/// sets two axes from -1 to 1 (x right, y up); letting go centres it and zeroes both.
class Joystick : public Component {
public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    bool interactable = true;
    Color padColor{1, 1, 1, 0.3f};
    Color knobColor{1, 1, 1, 0.8f};
    /// The knob's diameter as a part of the pad's.
    float knobSize = 0.4f;
    /// The knob's offset from the centre in pad radii, within the unit circle.
    Vec2 knob() const { return knob_; }
    /// Whether the pointer is moving the knob now.
    bool dragging() const { return dragging_; }
    /// Moves the knob to `offset` (pad radii, clamped to the pad's circle) and sets the axes to it,
    /// only while active and interactable. Returns whether it took the drag.
    bool drag(Vec2 offset);
    /// Centres the knob and zeroes the axes.
    void release();
    void onDisable() override { release(); }
    void onDestroy() override { release(); }
    static void describe(TypeBuilder<Joystick>& t);

private:
    void feed(const std::string& axis, float v);
    Vec2 knob_{0, 0};
    bool dragging_ = false;
    std::string fedHorizontal_, fedVertical_;  // the axes the knob set, kept in case the fields change
};

/// Registers the engine's own component types.
void registerEngineTypes(Registry& r);

}  // namespace bh
