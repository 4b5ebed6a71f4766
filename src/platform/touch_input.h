// Virtual input: keys by key code (held, pressed this frame, released this frame) and axes by name.
//
// The game reads only this. The scenario runner feeds it headless; devices (through the binding
// table of src/platform/touch_input/bindings.h) and on-screen controls feed it in a window. Each
// feeder holds keys and sets axes under its own owner: a key is held while any owner holds it, and
// an axis reads the value of largest size among its owners, so a keyboard key and an on-screen
// button for the same key never release each other.
#pragma once

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/registry.h"

namespace bh {

// Every key code name that content may use in a key field. (The list macro's parameter is KC:
// a parameter named like a key, such as X, would also replace that key.)
#define BH_KEY_CODES(KC)                                                                           \
    KC(None) KC(Backspace) KC(Tab) KC(Return) KC(Escape) KC(Space) KC(Delete) KC(Comma) KC(Minus)  \
    KC(Period) KC(Slash) KC(Equals) KC(Alpha0) KC(Alpha1) KC(Alpha2) KC(Alpha3) KC(Alpha4)         \
    KC(Alpha5) KC(Alpha6) KC(Alpha7) KC(Alpha8) KC(Alpha9) KC(A) KC(B) KC(C) KC(D) KC(E) KC(F)     \
    KC(G) KC(H) KC(I) KC(J) KC(K) KC(L) KC(M) KC(N) KC(O) KC(P) KC(Q) KC(R) KC(S) KC(T) KC(U)      \
    KC(V) KC(W) KC(X) KC(Y) KC(Z) KC(Keypad0) KC(Keypad1) KC(Keypad2) KC(Keypad3) KC(Keypad4)      \
    KC(Keypad5) KC(Keypad6) KC(Keypad7) KC(Keypad8) KC(Keypad9) KC(KeypadPlus) KC(KeypadMinus)     \
    KC(KeypadEnter) KC(UpArrow) KC(DownArrow) KC(LeftArrow) KC(RightArrow) KC(Insert) KC(Home)     \
    KC(End) KC(PageUp) KC(PageDown) KC(F1) KC(F2) KC(F3) KC(F4) KC(F5) KC(F6) KC(F7) KC(F8) KC(F9) \
    KC(F10) KC(F11) KC(F12) KC(LeftShift) KC(RightShift) KC(LeftControl) KC(RightControl)          \
    KC(LeftAlt) KC(RightAlt) KC(MouseLeft) KC(MouseRight) KC(MouseMiddle) KC(PadButton0)           \
    KC(PadButton1) KC(PadButton2) KC(PadButton3) KC(PadButton4) KC(PadButton5) KC(PadButton6)      \
    KC(PadButton7) KC(PadButton8) KC(PadButton9) KC(PadButton10) KC(PadButton11) KC(PadButton12)   \
    KC(PadButton13) KC(PadButton14) KC(PadButton15)

enum class KeyCode {
#define BH_KEY_ENUM(n) n,
    BH_KEY_CODES(BH_KEY_ENUM)
#undef BH_KEY_ENUM
};

/// The name of a key code ("Alpha7"), and the key code of a name (false when unknown).
const char* keyName(KeyCode k);
bool keyFromName(const std::string& name, KeyCode& out);

/// The kind of device the player used last: on-screen controls show for touch and hide for the
/// others (unless the player chose otherwise). None until any device was used (scenario runs).
enum class InputDevice { None, Touch, KeyboardMouse, Pad };

/// What the player presses for a virtual key or one direction of an axis ("Space", "RT"), from the
/// device bindings; empty when nothing is bound.
using ControlLabeller = std::function<std::string(KeyCode key, const std::string& axis, int direction, InputDevice device)>;

/// Virtual keys and axes, frame by frame.
class Input {
public:
    // ---- read by the game ----
    /// Held down in this frame.
    bool held(KeyCode k) const { return held_.count(k) > 0; }
    /// Went down in this frame.
    bool pressed(KeyCode k) const { return pressed_.count(k) > 0; }
    /// Went up in this frame.
    bool released(KeyCode k) const { return released_.count(k) > 0; }
    /// Value of a named axis (0 when nothing sets it).
    float axis(const std::string& name) const;
    /// The pointer (first touch) in screen pixels, and whether it is down.
    Vec2 pointer() const { return pointer_; }
    bool pointerDown() const { return pointerDown_; }

    /// The device the player used last.
    InputDevice lastDevice() const { return lastDevice_; }
    /// The last physical key or button pressed, as the binding table names it ("key:Space",
    /// "pad:A", "pad:RightTrigger"), and a count that grows with every press (to wait for the next).
    const std::string& lastPress() const { return lastPress_; }
    uint64_t pressCount() const { return pressCount_; }
    /// The key or button for a control: the axis' direction when `axis` is set, else the key; as
    /// the last device (a pad's button names after pad use, keyboard names otherwise).
    std::string controlLabel(KeyCode key, const std::string& axis = {}, int direction = 1) const {
        return labeller_ ? labeller_(key, axis, direction, lastDevice_) : std::string();
    }

    // ---- fed by the platform, between frames ----
    void setLastDevice(InputDevice d) { lastDevice_ = d; }
    /// A physical key or button went down (its table name).
    void notePress(const std::string& source) {
        lastPress_ = source;
        ++pressCount_;
    }
    void setLabeller(ControlLabeller fn) { labeller_ = std::move(fn); }
    /// Holds or releases `k` for `owner` (null: the direct feeder, the scenario runner).
    void setKey(KeyCode k, bool down, const void* owner = nullptr);
    /// Sets `owner`'s value of an axis (0 withdraws it).
    void setAxis(const std::string& name, float value, const void* owner = nullptr);
    void setPointer(const Vec2& p, bool down) {
        pointer_ = p;
        pointerDown_ = down;
    }
    /// Applies what was fed since the last frame: presses and releases of this frame.
    void beginFrame();
    /// Releases every key and zeroes every axis, for every owner.
    void clear();

private:
    std::set<KeyCode> held_, pressed_, released_;
    std::set<KeyCode> downEvents_, upEvents_;
    std::map<KeyCode, std::set<const void*>> holders_;  // held state after the fed events
    std::map<std::string, std::map<const void*, float>> axes_;
    Vec2 pointer_{0, 0};
    bool pointerDown_ = false;
    InputDevice lastDevice_ = InputDevice::None;
    ControlLabeller labeller_;
    std::string lastPress_;
    uint64_t pressCount_ = 0;
};

class Engine;
struct BindingTable;

/// The binding table in force: the content's (content/bindings/default.json) with the player's own
/// choices over it, kept in the settings store under "controlBindings" (one line per choice:
/// ACTION DEVICE INPUT, as "Bucket+ key key:L" or "LeftShift pad pad:B"). An ACTION is an axis
/// direction ("Vertical+", "Hand-") or a virtual key name ("LeftShift"); DEVICE is "key" or "pad".
/// A choice takes the place of the first input of that device the table has for the action (the
/// one the labels show); the others stay. Labels of the on-screen controls and of the settings
/// come from here.
class ControlBindings {
public:
    /// The store key of the player's choices.
    static constexpr const char* kStoreKey = "controlBindings";

    ControlBindings();
    ~ControlBindings();
    ControlBindings(const ControlBindings&) = delete;
    ControlBindings& operator=(const ControlBindings&) = delete;
    /// The running engine's (created on first use; it also labels the engine's input).
    static ControlBindings& get();

    /// What the player presses for an action on a device ("W", "RT"); empty when nothing.
    std::string label(const std::string& action, bool pad) const;
    /// Binds `source` ("key:L", "pad:B") to the action for its device and stores the choice. False
    /// (and nothing changes) for an unknown action, an input that is no key or button, or Escape
    /// and Start, which always go back.
    bool bind(const std::string& action, const std::string& source);
    /// Drops every choice of the player: the content's table again.
    void resetToDefaults();
    /// The table in force, and a number that changes whenever it does.
    const BindingTable& table() const;
    uint64_t revision() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The engine's input.
Input& input();

template <>
struct Codec<KeyCode> {
    static constexpr ValueKind kind = ValueKind::Key;
    static std::string typeName() { return "key code"; }
    static void read(KeyCode& v, const Json& j, ReadContext&) {
        if (!j.is_string() || !keyFromName(j.get<std::string>(), v))
            throw ContentError("expected a key code name (\"Alpha7\", \"RightShift\", ...), found " + j.dump());
    }
    static Json write(const KeyCode& v) { return keyName(v); }
};

}  // namespace bh
