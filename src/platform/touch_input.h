// Virtual input: keys by key code (held, pressed this frame, released this frame) and axes by name.
//
// The game reads only this. The scenario runner feeds it headless; devices and on-screen controls
// feed it in a window.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/registry.h"

namespace bh {

// Every key code name that content may use in a key field.
#define BH_KEY_CODES(X)                                                                            \
    X(None) X(Backspace) X(Tab) X(Return) X(Escape) X(Space) X(Delete) X(Comma) X(Minus) X(Period) \
    X(Slash) X(Equals) X(Alpha0) X(Alpha1) X(Alpha2) X(Alpha3) X(Alpha4) X(Alpha5) X(Alpha6)       \
    X(Alpha7) X(Alpha8) X(Alpha9) X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M)  \
    X(N) X(O) X(P) X(Q) X(R) X(S) X(T) X(U) X(V) X(W) X(X) X(Y) X(Z) X(Keypad0) X(Keypad1)         \
    X(Keypad2) X(Keypad3) X(Keypad4) X(Keypad5) X(Keypad6) X(Keypad7) X(Keypad8) X(Keypad9)        \
    X(KeypadPlus) X(KeypadMinus) X(KeypadEnter) X(UpArrow) X(DownArrow) X(LeftArrow) X(RightArrow) \
    X(Insert) X(Home) X(End) X(PageUp) X(PageDown) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8)  \
    X(F9) X(F10) X(F11) X(F12) X(LeftShift) X(RightShift) X(LeftControl) X(RightControl)           \
    X(LeftAlt) X(RightAlt) X(MouseLeft) X(MouseRight) X(MouseMiddle) X(PadButton0) X(PadButton1)     \
    X(PadButton2) X(PadButton3) X(PadButton4) X(PadButton5) X(PadButton6) \
    X(PadButton7) X(PadButton8) X(PadButton9) X(PadButton10)                   \
    X(PadButton11) X(PadButton12) X(PadButton13) X(PadButton14)                \
    X(PadButton15)

enum class KeyCode {
#define BH_KEY_ENUM(n) n,
    BH_KEY_CODES(BH_KEY_ENUM)
#undef BH_KEY_ENUM
};

/// The name of a key code ("Alpha7"), and the key code of a name (false when unknown).
const char* keyName(KeyCode k);
bool keyFromName(const std::string& name, KeyCode& out);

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

    // ---- fed by the platform, between frames ----
    void setKey(KeyCode k, bool down);
    void setAxis(const std::string& name, float value);
    void setPointer(const Vec2& p, bool down) {
        pointer_ = p;
        pointerDown_ = down;
    }
    /// Applies what was fed since the last frame: presses and releases of this frame.
    void beginFrame();
    /// Releases every key and zeroes every axis.
    void clear();

private:
    std::set<KeyCode> held_, pressed_, released_;
    std::set<KeyCode> downEvents_, upEvents_;
    std::set<KeyCode> target_;  // held state after the fed events
    std::map<std::string, float> axes_;
    Vec2 pointer_{0, 0};
    bool pointerDown_ = false;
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
