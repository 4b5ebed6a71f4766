// Device input through a binding table: keyboard keys, mouse buttons, motion and wheel, game
// controller buttons, sticks and triggers, and touch drags become the virtual keys and named axes
// of Input. The table is content/bindings/default.json; its format is described at its top.
//
// Every key, mouse button and controller button also counts as itself (the 7 key holds Alpha7,
// the left mouse button MouseLeft, controller button A PadButton0), whatever the table says.
// Scenario runs feed no devices, so none of this takes part in them.
#pragma once

#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/touch_input.h"

union SDL_Event;

namespace bh {

enum class MouseButton { Left, Right, Middle };
/// Per-frame motion: the mouse in pixels (any motion, or only dragging with the left button held
/// down outside the on-screen controls), wheel notches, and first-finger drags in pixels.
enum class Motion { MouseX, MouseY, DragX, DragY, Wheel, TouchX, TouchY };
/// Controller buttons, numbered as the key codes PadButton0..15 count them (the common desktop
/// layout).
enum class PadButton {
    A, B, X, Y, LeftShoulder, RightShoulder, Back, Start, LeftStick, RightStick, Guide,
    DpadUp, DpadDown, DpadLeft, DpadRight, Misc
};
/// Sticks (-1..1, x right, y down) and triggers (0..1), in the order of SDL's controller axes.
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

/// One physical input of a device, as the table names it.
struct DeviceSource {
    enum class Kind { Key, MouseButton, Motion, PadButton, PadAxis };
    Kind kind = Kind::Key;
    int code = 0;  // a KeyCode, MouseButton, Motion, PadButton or PadAxis
    int sign = 0;  // a stick used as a button: +1 or -1, the half that counts; 0 the whole axis
    auto operator<=>(const DeviceSource&) const = default;
};

/// Reads "key:Space", "mouse:DragX", "pad:LeftY-", ...; false when it names no input.
bool sourceFromName(const std::string& name, DeviceSource& out);
/// The name of a source as the table writes it.
std::string sourceName(const DeviceSource& s);

/// The axes the game reads; false for any other name.
bool knownAxis(const std::string& name);
/// The arm axes, which take only -1, 0 or 1 (the joints react to exactly -1 and 1).
bool steppedAxis(const std::string& name);

/// A virtual key and the inputs that hold it.
struct KeyBinding {
    KeyCode key = KeyCode::None;
    std::vector<DeviceSource> from;  // held while any of these is
    bool operator==(const KeyBinding&) const = default;
};

/// One way an axis gets its value: a pair of button lists, or one analog input.
struct AxisBinding {
    std::string axis;
    std::vector<DeviceSource> positive, negative;  // buttons: 1, -1, or 0 when both or none
    std::optional<DeviceSource> from;              // or one analog input times `scale`
    float scale = 1;
    bool operator==(const AxisBinding&) const = default;
};

/// The whole table: what every device input means to the game.
struct BindingTable {
    float deadZone = 0.25f;  // stick and trigger travel that counts as nothing
    std::vector<KeyBinding> keys;
    std::vector<AxisBinding> axes;
    bool operator==(const BindingTable&) const = default;

    /// Reads a table; throws ContentError naming `file` and the entry at fault.
    static BindingTable parse(const Json& j, const std::string& file);
    /// Reads a table file (comments allowed); throws ContentError naming the file.
    static BindingTable load(const std::filesystem::path& file, const std::string& shownName);
    /// The defaults, the same as the shipped content/bindings/default.json; used when the content
    /// has no table.
    static const BindingTable& builtIn();
};

/// The content's table: content/bindings/default.json, or the defaults when there is none.
/// Throws ContentError when the file is bad.
BindingTable loadContentBindings(const std::filesystem::path& contentRoot);
/// The error of the content's table, or "" when it is fine or absent (for the content check).
std::string checkContentBindings(const std::filesystem::path& contentRoot);

/// What the devices do now, turned into virtual keys and axes through a table.
class DeviceInput {
public:
    explicit DeviceInput(BindingTable table = BindingTable::builtIn());
    const BindingTable& table() const { return table_; }

    // ---- device events ----
    /// A keyboard key went down or up (key codes that are not keyboard keys are ignored).
    void key(KeyCode k, bool down);
    /// A mouse button went down or up.
    void mouseButton(MouseButton b, bool down);
    /// The mouse moved by (dx, dy) pixels, y down.
    void mouseMotion(float dx, float dy);
    /// The wheel turned by `steps` notches, away from the player positive.
    void mouseWheel(float steps);
    /// The first finger moved by (dx, dy) pixels, y down.
    void touchDrag(float dx, float dy);
    /// A controller button went down or up.
    void padButton(PadButton b, bool down);
    /// A stick or trigger position (clamped to -1..1).
    void padAxis(PadAxis a, float value);
    /// Whether the pointer's current press (left button or first finger) went to the on-screen
    /// controls: then its drag moves no axis. Set at each press.
    void setDragBlocked(bool blocked) { dragBlocked_ = blocked; }
    /// Releases every controller button and centres the sticks (a controller went away).
    void releasePad();
    /// Releases everything (focus lost, window closed).
    void releaseAll();

    // ---- results ----
    /// Whether a virtual key is held by the devices now.
    bool holds(KeyCode k) const;
    /// The devices' value of an axis now.
    float axis(const std::string& name) const;
    /// Feeds what changed since the last call into `in`, under this object as owner.
    void apply(Input& in);
    /// Ends a frame: the per-frame motion and wheel go back to zero (apply again to feed that).
    void endFrame();

private:
    bool active(const DeviceSource& s) const;
    float value(const DeviceSource& s) const;
    float entryValue(const AxisBinding& b) const;

    BindingTable table_;
    std::set<DeviceSource> down_;               // keys and buttons held now
    std::map<int, float> pad_;                  // PadAxis -> position
    std::map<int, float> motion_;               // Motion -> amount this frame
    bool dragBlocked_ = false;
    std::set<KeyCode> fedKeys_;                 // what `apply` last fed
    std::map<std::string, float> fedAxes_;
};

/// What the player presses for a control, as the table binds it: for an axis (when `axis` is set)
/// the first input of its `direction` (1 or -1), else the first input that holds `key`, else the key
/// itself. `pad`: controller names ("A", "RT", "L stick"), otherwise keyboard names ("Space", "1",
/// "Up"). Empty when the device has nothing for it.
std::string controlLabel(const BindingTable& table, KeyCode key, const std::string& axis, int direction, bool pad);

/// Feeds one SDL event (keyboard, mouse buttons, motion and wheel, controller buttons and axes)
/// into `d`. Returns whether it was such an event. Touch and the pointer are the window's.
bool feedSdlEvent(DeviceInput& d, const SDL_Event& e);
/// The table name of the key or button an SDL event pressed ("key:Space", "pad:A", "pad:LeftY-",
/// "pad:RightTrigger"), or "" when it pressed none.
std::string pressedSource(const SDL_Event& e);
/// The key code of an SDL key, None when the game has no name for it.
KeyCode keyFromSdl(int sym);

}  // namespace bh
