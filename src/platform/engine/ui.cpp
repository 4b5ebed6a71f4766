/*
 * Ties the interface components to content and carries the player's clicks, drags and presses into
 * the game. A binding is checked against the type registry while content is read, then found again
 * by name when a button or slider invokes it; the operation runs guarded, so an exception is
 * logged instead of reaching the control. The hold button and the joystick write keys and axes to
 * the engine's Input instead, with themselves as the source, and remember what they set so that
 * release() undoes just that. The registry has to hold a type before content with a binding to it
 * is read.
 */
#include "platform/engine/ui.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/world.h"
#include "platform/engine/physics.h"
#include "platform/engine/render.h"

namespace bh {

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.field("sortingOrder", &Canvas::sortingOrder);
    t.field("styled", &Canvas::styled);
}

void CanvasGroup::describe(TypeBuilder<CanvasGroup>& t) {
    t.field("alpha", &CanvasGroup::alpha).range(0, 1);
    t.field("interactable", &CanvasGroup::interactable);
    t.field("blocksInput", &CanvasGroup::blocksInput);
}

void UiPlacement::describe(TypeBuilder<UiPlacement>& t) {
    t.field("maxWidth", &UiPlacement::maxWidth).range(0, 1e5);
    t.field("maxHeight", &UiPlacement::maxHeight).range(0, 1e5);
    t.field("anchorMin", &UiPlacement::anchorMin);
    t.field("anchorMax", &UiPlacement::anchorMax);
    t.field("pivot", &UiPlacement::pivot);
    t.field("anchoredPosition", &UiPlacement::anchoredPosition);
    t.field("size", &UiPlacement::size).range(-1e5, 1e5);
}

// Tries the placements in their listed order, so a tighter limit has to stand before a wider one.
// With maxWidth 600 listed before 900, a window 500 wide takes the first, one 800 wide the second,
// and one 1000 wide gets null. An unset limit is infinite and rules nothing out. The pointer goes
// into `placements` and is void once that vector changes.
const UiPlacement* UiRect::placementFor(float width, float height) const {
    for (const UiPlacement& p : placements)
        if (width <= p.maxWidth && height <= p.maxHeight) return &p;
    return nullptr;
}

void UiRect::describe(TypeBuilder<UiRect>& t) {
    t.field("anchorMin", &UiRect::anchorMin);
    t.field("anchorMax", &UiRect::anchorMax);
    t.field("pivot", &UiRect::pivot);
    t.field("anchoredPosition", &UiRect::anchoredPosition);
    t.field("size", &UiRect::size).range(-1e5, 1e5);
    t.field("placements", &UiRect::placements);
}

void Image::describe(TypeBuilder<Image>& t) {
    t.field("color", &Image::color);
    t.field("texture", &Image::texture);
    t.field("material", &Image::material);
    t.field("icon", &Image::icon);
    t.field("imageType", &Image::imageType);
    t.field("fillAmount", &Image::fillAmount).range(0, 1);
}

void Text::describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text);
    t.field("fontSize", &Text::fontSize).range(1, 500);
    t.field("color", &Text::color);
    t.field("alignment", &Text::alignment);
}

// ---- bindings ----

void Binding::invoke() const {
    Engine& e = Engine::get();
    const TypeInfo* t = Registry::get().find(type);
    // read() refuses unknown types, but a Binding filled in by code has had no such check.
    if (!t) {
        e.log().write("Binding to unknown type " + type);
        return;
    }
    // A singleton type's own operation is preferred to a static one of the same name, and runs on
    // the instance. read() chooses in the same order, so the operation checked at load is the one
    // that runs here.
    if (!hasTarget && t->kind == TypeInfo::SingletonType && t->op(op)) {
        const OpInfo* s = t->op(op);
        e.guarded(op.c_str(), nullptr, [&] { s->call(t->instance(), arg); });
        return;
    }
    if (!hasTarget) {
        const OpInfo* s = t->staticOp(op);
        if (!s) {
            e.log().write("Binding to unknown static operation " + type + "." + op);
            return;
        }
        e.guarded(op.c_str(), nullptr, [&] { s->call(nullptr, arg); });
        return;
    }
    // The target may have been destroyed since the content was read; its Ref then gives null.
    SceneObject* o = target.get();
    if (!o) {
        e.log().write("Binding " + type + "." + op + ": its target is gone");
        return;
    }
    Component* c = o->getComponent(*t);
    if (!c) {
        e.log().write("Binding " + type + "." + op + ": " + o->path() + " has no " + type);
        return;
    }
    e.runOperation(*c, op, arg);
}

void Codec<Binding>::read(Binding& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) throw ContentError("expected {\"target\", \"type\", \"op\", \"arg\"}, found " + shownValue(j));
    // Everything goes into a local binding that is moved into `v` at the very end, so a content
    // error leaves `v` as it was.
    Binding b;
    for (auto& [k, val] : j.items())
        if (k != "target" && k != "type" && k != "op" && k != "arg") throw ContentError("unknown key of a binding", k);
    if (!j.contains("type") || !j["type"].is_string()) throw ContentError("a binding needs a \"type\"", "type");
    if (!j.contains("op") || !j["op"].is_string()) throw ContentError("a binding needs an \"op\"", "op");
    b.type = j["type"].get<std::string>();
    b.op = j["op"].get<std::string>();
    const TypeInfo* t = Registry::get().find(b.type);
    if (!t) throw ContentError("unknown type \"" + b.type + "\"", "type");
    const OpInfo* info = nullptr;
    if (j.contains("target") && !j["target"].is_null()) {
        b.hasTarget = true;
        try {
            Codec<Ref<SceneObject>>::read(b.target, j["target"], ctx);
        } catch (ContentError& e) {
            // Puts the key into the error and passes the same exception on: it was caught by
            // reference, so `throw;` carries the changed `where`.
            e.where = "target";
            throw;
        }
        if (t->kind != TypeInfo::ComponentType)
            throw ContentError("\"" + b.type + "\" is not a component type; a binding to it has no target", "target");
        info = t->op(b.op);
        if (!info) throw ContentError("\"" + b.type + "\" has no operation \"" + b.op + "\"", "op");
        // Checked at load, so that a missing component shows up with the content and not at the
        // first click.
        if (t->kind == TypeInfo::ComponentType && !b.target->getComponent(*t))
            throw ContentError("target " + b.target->path() + " has no " + b.type, "target");
    } else if (t->kind == TypeInfo::SingletonType && t->op(b.op)) {
        info = t->op(b.op);
    } else {
        info = t->staticOp(b.op);
        if (!info) throw ContentError("\"" + b.type + "\" has no static operation \"" + b.op + "\" (a binding without target)", "op");
    }
    // An explicit null counts as no argument, just as a null "target" counts as no target.
    const bool hasArg = j.contains("arg") && !j["arg"].is_null();
    switch (info->arg) {
    case OpArg::None:
        if (hasArg) throw ContentError(b.type + "." + b.op + " takes no argument", "arg");
        break;
    // Unsigned numbers count as integers too, and are compared as uint64_t first:
    // 18446744073709551615 read as int64_t would come out as -1 and pass the signed range check.
    case OpArg::Int:
        if (!hasArg || !j["arg"].is_number_integer())
            throw ContentError(b.type + "." + b.op + " takes an integer argument", "arg");
        // Operations take an int: a larger number would arrive cut to some other value.
        if ((j["arg"].is_number_unsigned() && j["arg"].get<uint64_t>() > uint64_t(std::numeric_limits<int>::max())) ||
            j["arg"].get<int64_t>() < std::numeric_limits<int>::min() ||
            j["arg"].get<int64_t>() > std::numeric_limits<int>::max())
            throw ContentError("integer argument " + shownValue(j["arg"]) + " out of range", "arg");
        b.arg = OpArg::integer(j["arg"].get<int64_t>());
        break;
    case OpArg::Text:
        if (!hasArg || !j["arg"].is_string()) throw ContentError(b.type + "." + b.op + " takes a text argument", "arg");
        b.arg = OpArg::text(j["arg"].get<std::string>());
        break;
    }
    v = std::move(b);
}

Json Codec<Binding>::write(const Binding& v) {
    Json o = {{"type", v.type}, {"op", v.op}};
    if (v.target) o["target"] = referencePath(v.target.get());
    // An operation without argument gets no "arg" key, since read() rejects a value there.
    if (v.arg.kind == OpArg::Int) o["arg"] = v.arg.i;
    if (v.arg.kind == OpArg::Text) o["arg"] = v.arg.s;
    return o;
}

// ---- controls ----

bool Button::click() {
    if (!interactable || !activeAndEnabled()) return false;
    // Turns null when a binding destroys this button. From then on no member may be touched, so
    // click() returns before it reads `listeners`.
    Ref<Button> self(this);
    auto bindings = onClick;  // a binding may change or destroy this button
    for (auto& b : bindings) b.invoke();
    if (!self) return true;
    auto fns = listeners;
    for (auto& fn : fns) Engine::get().guarded("click listener", this, fn);
    // True means that the click was accepted, also when there was no binding or listener to run.
    return true;
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable);
    t.field("onClick", &Button::onClick);
    t.field("pressedTint", &Button::pressedTint);
    t.field("disabledTint", &Button::disabledTint);
    t.op("Click", &Button::click);
}

void Slider::setValue(float v) {
    // std::clamp needs its lower limit first, so swapped limits are put in order: minValue 10 with
    // maxValue 0 still clamps to 0..10.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    // Also ends a loop: a binding that sets this slider to the value it already has starts no
    // further round of bindings.
    if (v == value_) return;
    // Stored before the bindings run, so that they read the new value.
    value_ = v;
    // An object that is not live yet takes the value silently; its change bindings are for the
    // running game.
    if (isLive()) {
        auto bindings = onValueChanged;
        for (auto& b : bindings) b.invoke();
    }
}

bool Slider::drag(float v) {
    if (!interactable || !activeAndEnabled()) return false;
    // The drag counts as taken even when clamping leaves the value unchanged.
    setValue(v);
    return true;
}

bool Slider::isLive() const { return Engine::exists() && object().live(); }

void Slider::describe(TypeBuilder<Slider>& t) {
    t.field("minValue", &Slider::minValue);
    t.field("maxValue", &Slider::maxValue);
    t.field("interactable", &Slider::interactable);
    t.field("onValueChanged", &Slider::onValueChanged);
    // A property instead of a field, so that a value from content is clamped as well. The clamp
    // uses the limits in force at that moment: 5 set while maxValue is still 1 is stored as 1.
    t.property<float>("value", [](const Slider& s) { return s.value(); }, [](Slider& s, float v) { s.setValue(v); });
}

// ---- on-screen controls ----

namespace {
// On-screen controls feed the engine's input under their own identity, beside the devices.
Input* engineInput() { return Engine::exists() ? &Engine::get().input() : nullptr; }
}  // namespace

bool HoldButton::press() {
    if (!interactable || !activeAndEnabled()) return false;
    // A second press while held changes nothing, so one release() is enough to let go.
    if (pressed_) return true;
    pressed_ = true;
    // Copies of the fields, because release() must let go of the key and axis that were set even
    // if `key` or `axis` has changed since.
    heldKey_ = key;
    heldAxis_ = axis;
    if (Input* in = engineInput()) {
        if (heldKey_ != KeyCode::None) in->setKey(heldKey_, true, this);
        // The size of `direction` does not matter, just its sign; 0 counts as positive.
        if (!heldAxis_.empty()) in->setAxis(heldAxis_, direction < 0 ? -1.0f : 1.0f, this);
    }
    return true;
}

void HoldButton::release() {
    // onDisable and onDestroy call this as well, so it can run more than once for one press; the
    // repeats end here.
    if (!pressed_) return;
    pressed_ = false;
    if (Input* in = engineInput()) {
        if (heldKey_ != KeyCode::None) in->setKey(heldKey_, false, this);
        if (!heldAxis_.empty()) in->setAxis(heldAxis_, 0, this);
    }
    heldKey_ = KeyCode::None;
    heldAxis_.clear();
}

void HoldButton::describe(TypeBuilder<HoldButton>& t) {
    t.field("key", &HoldButton::key);
    t.field("axis", &HoldButton::axis);
    t.field("direction", &HoldButton::direction);
    t.field("interactable", &HoldButton::interactable);
    t.field("pressedTint", &HoldButton::pressedTint);
}

bool Joystick::drag(Vec2 offset) {
    if (!interactable || !activeAndEnabled()) return false;
    // A NaN would slip through the length test below, since NaN > 1 is false, and reach the axes.
    // Such an offset centres the knob instead.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) offset = {0, 0};
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // Keeps the direction and cuts the length to 1: (3, 4) has length 5 and becomes (0.6, 0.8).
    // Offsets inside the circle pass unchanged.
    if (length > 1) offset = {offset.x / length, offset.y / length};
    knob_ = offset;
    dragging_ = true;
    // Axes renamed while dragging: the old ones let go.
    if (fedHorizontal_ != horizontalAxis) feed(fedHorizontal_, 0);
    // Both old axes are zeroed before either new one is set. If the two names were swapped,
    // zeroing later would wipe a value just written. On the first drag the old names are empty and
    // feed() skips them.
    if (fedVertical_ != verticalAxis) feed(fedVertical_, 0);
    feed(horizontalAxis, knob_.x);
    feed(verticalAxis, knob_.y);
    fedHorizontal_ = horizontalAxis;
    fedVertical_ = verticalAxis;
    return true;
}

void Joystick::release() {
    // Without a drag under way there is nothing to undo, so disabling an untouched joystick writes
    // no axis.
    const bool was = dragging_;
    knob_ = {0, 0};
    dragging_ = false;
    if (!was) return;
    feed(fedHorizontal_, 0);
    feed(fedVertical_, 0);
    fedHorizontal_.clear();
    fedVertical_.clear();
}

void Joystick::feed(const std::string& axis, float v) {
    if (Input* in = engineInput(); in && !axis.empty()) in->setAxis(axis, v, this);
}

void Joystick::describe(TypeBuilder<Joystick>& t) {
    t.field("horizontalAxis", &Joystick::horizontalAxis);
    t.field("verticalAxis", &Joystick::verticalAxis);
    t.field("interactable", &Joystick::interactable);
    t.field("padColor", &Joystick::padColor);
    t.field("knobColor", &Joystick::knobColor);
    t.field("knobSize", &Joystick::knobSize).range(0, 1e5);
}

SceneObject* ScrollView::contentObject() const {
    // A reference whose object is gone also falls back to the first child.
    if (SceneObject* c = content.get()) return c;
    return object().child(0);
}

void ScrollView::describe(TypeBuilder<ScrollView>& t) {
    t.field("content", &ScrollView::content);
    t.field("horizontal", &ScrollView::horizontal);
    t.field("vertical", &ScrollView::vertical);
    t.field("offset", &ScrollView::offset);
    t.field("wheelStep", &ScrollView::wheelStep).range(0, 1e5);
}

// Bindings store these type names as text and read() finds them through the registry, so changing
// a name breaks bindings written under the old one. The numbers of an enumeration have to match
// its C++ values.
void registerEngineTypes(Registry& r) {
    r.enumeration<Image::Type>({{"Simple", 0}, {"Filled", 1}});
    r.enumeration<Text::Align>({{"Left", 0}, {"Center", 1}, {"Right", 2}});
    r.component<Canvas>("Canvas");
    r.component<CanvasGroup>("CanvasGroup");
    r.record<UiPlacement>("UiPlacement");
    r.component<UiRect>("UiRect");
    r.component<Image>("Image");
    r.component<Text>("Text");
    r.component<Button>("Button");
    r.component<Slider>("Slider");
    r.component<ScrollView>("ScrollView");
    r.component<HoldButton>("HoldButton");
    r.component<Joystick>("Joystick");
    r.component<AudioSource>("AudioSource");
    registerAnimationTypes(r);
    registerRenderTypes(r);
    registerPhysicsTypes(r);
}

}  // namespace bh
