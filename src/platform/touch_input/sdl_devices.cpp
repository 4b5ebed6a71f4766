// SDL's keyboard, mouse and game controller events into DeviceInput.
#include <SDL.h>

#include "platform/touch_input/bindings.h"

namespace bh {

namespace {

// Counts on from `first`, so the KeyCode values of each family mapped this way must be consecutive
// and in SDL's order.
KeyCode offset(KeyCode first, int n) { return static_cast<KeyCode>(static_cast<int>(first) + n); }

// SDL reports sticks and triggers from -32768 to 32767.
float axisValue(Sint16 raw) { return static_cast<float>(raw) / 32767.0f; }

// The game's numbering of an SDL controller button; false for buttons it has no name for.
bool padButtonOf(Uint8 button, PadButton& out) {
    // `out` is written only when the result is true; callers pass an uninitialised button and must
    // check the result before they read it.
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
    case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
    case SDL_CONTROLLER_BUTTON_X: out = PadButton::X; return true;
    case SDL_CONTROLLER_BUTTON_Y: out = PadButton::Y; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = PadButton::LeftShoulder; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = PadButton::RightShoulder; return true;
    case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
    case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: out = PadButton::LeftStick; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: out = PadButton::RightStick; return true;
    case SDL_CONTROLLER_BUTTON_GUIDE: out = PadButton::Guide; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::DpadUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::DpadDown; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::DpadLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::DpadRight; return true;
    case SDL_CONTROLLER_BUTTON_MISC1: out = PadButton::Misc; return true;
    default: return false;
    }
}

}  // namespace

// Maps by the key's symbol, not its physical position. Families that are consecutive on both sides
// go by their distance from the first member: for SDLK_c the distance is 2, which gives the
// KeyCode two after A.
KeyCode keyFromSdl(int sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return offset(KeyCode::A, sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return offset(KeyCode::Alpha0, sym - SDLK_0);
    // Keypad 0 is left to the switch because SDL numbers it after keypad 9, not before keypad 1.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return offset(KeyCode::Keypad1, sym - SDLK_KP_1);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return offset(KeyCode::F1, sym - SDLK_F1);
    switch (sym) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_COMMA: return KeyCode::Comma;
    case SDLK_MINUS: return KeyCode::Minus;
    case SDLK_PERIOD: return KeyCode::Period;
    case SDLK_SLASH: return KeyCode::Slash;
    case SDLK_EQUALS: return KeyCode::Equals;
    case SDLK_KP_0: return KeyCode::Keypad0;
    case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
    case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
    case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RALT: return KeyCode::RightAlt;
    default: return KeyCode::None;
    }
}

// Returns true when the event is of a kind handled here, even if it changed nothing, such as a key
// repeat or an unnamed controller button. False leaves the event to the caller, which includes
// mouse events that SDL made from touch.
bool feedSdlEvent(DeviceInput& d, const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // While a key is held the system sends further key-down events; only the first one and the
        // release reach `d`.
        if (e.key.repeat) return true;
        d.key(keyFromSdl(e.key.keysym.sym), e.type == SDL_KEYDOWN);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return false;  // touch is the window's pointer
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Other mouse buttons match none of these tests and are consumed without effect.
        if (e.button.button == SDL_BUTTON_LEFT) d.mouseButton(MouseButton::Left, down);
        if (e.button.button == SDL_BUTTON_RIGHT) d.mouseButton(MouseButton::Right, down);
        if (e.button.button == SDL_BUTTON_MIDDLE) d.mouseButton(MouseButton::Middle, down);
        return true;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        d.mouseMotion(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
        return true;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
        float steps = e.wheel.preciseY;
        // With a flipped wheel SDL reports the opposite sign, so it is turned back here: preciseY
        // of -1.5 becomes 1.5 steps.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        d.mouseWheel(steps);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        PadButton b;
        if (padButtonOf(e.cbutton.button, b)) d.padButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
        // The SDL axis number is cast straight to PadAxis, so both must number the axes alike;
        // anything past the right trigger has no PadAxis and is consumed unused.
        if (e.caxis.axis > static_cast<int>(PadAxis::RightTrigger)) return true;
        // The full negative end comes out slightly beyond -1, as -32768 / 32767 is about -1.00003;
        // the positive end is exactly 1.
        d.padAxis(static_cast<PadAxis>(e.caxis.axis), axisValue(e.caxis.value));
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        d.releasePad();
        return true;
    default:
        return false;
    }
}

}  // namespace bh

namespace bh {

// Turns one event into the name of the source it presses, using the same key and button mapping as
// feedSdlEvent. An empty string means the event names no source: releases, repeats, unmapped keys
// and all mouse events end that way. Nothing is remembered between calls, so a stick held past the
// threshold gives its name again with every motion event.
std::string pressedSource(const SDL_Event& e) {
    DeviceSource s;
    switch (e.type) {
    case SDL_KEYDOWN: {
        if (e.key.repeat) return "";
        const KeyCode k = keyFromSdl(e.key.keysym.sym);
        if (k == KeyCode::None) return "";
        // The last field is a direction, which only sticks use; keys and buttons leave it 0.
        s = {DeviceSource::Kind::Key, static_cast<int>(k), 0};
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        PadButton b;
        if (!padButtonOf(e.cbutton.button, b)) return "";
        s = {DeviceSource::Kind::PadButton, static_cast<int>(b), 0};
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        if (e.caxis.axis > static_cast<int>(PadAxis::RightTrigger)) return "";
        const float v = axisValue(e.caxis.value);
        if (std::abs(v) < 0.5f) return "";  // a push, not a stick resting off centre
        // Relies on the triggers being numbered after the stick axes. A trigger moves one way
        // only, so its direction is 0, while a stick keeps the side it was pushed to: a raw value
        // of -20000 is about -0.61, passes the threshold and gives -1.
        const bool trigger = e.caxis.axis >= static_cast<int>(PadAxis::LeftTrigger);
        s = {DeviceSource::Kind::PadAxis, e.caxis.axis, trigger ? 0 : (v > 0 ? 1 : -1)};
        break;
    }
    default:
        return "";
    }
    return sourceName(s);
}

}  // namespace bh
