/*
 * Turns keyboard, mouse, controller and touch events into the virtual keys and axes of Input, by a
 * table read from JSON. Input names in the JSON become DeviceSource values (a kind, an index into
 * the name tables below, a sign), and BindingTable::parse collects them into key and axis entries.
 * DeviceInput gathers events between frames: what is down, where the sticks are, how far the
 * pointer moved. apply() then works out keys and axes from that state and feeds Input the
 * differences from its last call. Call endFrame() after apply(), since it discards the motion that
 * apply() reads.
 */
#include "platform/touch_input/bindings.h"

#include "platform/engine/json_text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bh {

namespace {

// The position in this list is the source's code. It is also added to KeyCode::MouseLeft to get
// the key code, so the order must stay that of MouseLeft, MouseRight, MouseMiddle in the key code
// list.
const char* const kMouseButtons[] = {"Left", "Right", "Middle"};
// The position must equal the value of the matching Motion enumerator: the event methods write
// motion_ by enumerator, while value() reads it by the position stored in the source.
const char* const kMotions[] = {"mouse:X", "mouse:Y", "mouse:DragX", "mouse:DragY", "mouse:Wheel", "touch:DragX",
                                "touch:DragY"};
// The position is the PadButton value and the offset from KeyCode::PadButton0: "Y" is at 3, so
// that button also holds PadButton3. Reordering the names would change which key code each button
// holds.
const char* const kPadButtons[] = {"A",         "B",          "X",     "Y",      "LeftShoulder", "RightShoulder",
                                   "Back",      "Start",      "LeftStick", "RightStick", "Guide",  "DpadUp",
                                   "DpadDown",  "DpadLeft",   "DpadRight", "Misc"};
// The position is the PadAxis value under which padAxis() stores the reading in pad_.
const char* const kPadAxes[] = {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
// Axes whose analog value is passed on as a size, not only as a sign.
const char* const kContinuousAxes[] = {"Vertical", "Horizontal", "Mouse X", "Mouse Y", "Mouse ScrollWheel"};
// Axes that entryValue() reduces to -1, 0 or 1. The spelling, "upperArm" with its small u
// included, must match exactly, as names are compared case by case.
const char* const kSteppedAxes[] = {"Slide", "upperArm", "LowerArm", "Hand", "Lifter", "Bucket"};

// Takes the list by reference to the array so that its length is deduced, and the scan follows
// when names are added to a table.
template <size_t N>
int indexOf(const char* const (&names)[N], const std::string& s) {
    for (size_t i = 0; i < N; ++i)
        if (s == names[i]) return static_cast<int>(i);
    // Callers test for a negative result before they use it as a code, since 0 is a valid
    // position.
    return -1;
}

// Key codes that name keyboard keys (not None, mouse buttons or controller buttons).
bool keyboardKey(KeyCode k) { return k != KeyCode::None && k < KeyCode::MouseLeft; }

// Does no range check: `n` must stay within the run of consecutive key codes that starts at
// `first`.
KeyCode offset(KeyCode first, int n) { return static_cast<KeyCode>(static_cast<int>(first) + n); }

// The shipped content/bindings/default.json, for content folders that have no table.
const char* const kDefaultTable = R"TABLE(// Default device bindings: what the keyboard, the mouse, a game controller and touch do.
//
// {"deadZone": 0.25,     stick and trigger travel (0 to 1) that counts as nothing
//  "keys": [{"key": KEY, "from": [INPUT, ...]}, ...],
//          the virtual key KEY (a key code name) is held while any INPUT is held
//  "axes": [{"axis": AXIS, "positive": [INPUT, ...], "negative": [INPUT, ...]},
//          1 while a positive INPUT is held, -1 while a negative one is, 0 for both or none
//           {"axis": AXIS, "from": INPUT, "scale": S}, ...]}
//          an analog INPUT times S (S defaults to 1)
//
// INPUT:
//   "key:NAME"                    a keyboard key by key code name ("key:Space", "key:Alpha7")
//   "mouse:Left|Right|Middle"     mouse buttons
//   "mouse:X|Y"                   mouse motion this frame, pixels (y down)
//   "mouse:DragX|DragY"           the same, only while the left button is held and its press was
//                                 not on an on-screen control
//   "mouse:Wheel"                 wheel notches this frame (away from the player positive)
//   "touch:DragX|DragY"           first-finger drag this frame, pixels (y down), not on a control
//   "pad:A|B|X|Y|LeftShoulder|RightShoulder|Back|Start|LeftStick|RightStick|Guide|
//        DpadUp|DpadDown|DpadLeft|DpadRight|Misc"     game controller buttons
//   "pad:LeftX|LeftY|RightX|RightY"                   sticks, -1 to 1 (y down)
//   "pad:LeftTrigger|RightTrigger"                    triggers, 0 to 1
//   In "keys", "positive" and "negative" a stick or trigger counts as held past the dead zone;
//   "pad:LeftY-" and "pad:LeftY+" name one half of a stick.
//
// AXIS: "Vertical", "Horizontal", "Mouse X", "Mouse Y", "Mouse ScrollWheel" take any value: sticks
// give 0 inside the dead zone and then grow smoothly to 1. The arm axes "Slide", "upperArm",
// "LowerArm", "Hand", "Lifter", "Bucket" take only -1, 0 or 1: an analog input past the dead
// zone gives its sign. Several entries for one axis: the value of largest size counts.
//
// The arm components raise their hydraulic sound while a joint moves and let it fall when the
// joint's key field (U, E, R, T, Y) is released: so the other inputs that move those joints (I/K,
// Q, F, G, H and the controller's) hold that key too, and their release lets the sound fall.
//
// Every key, mouse button and controller button also counts as itself: the 7 key holds Alpha7,
// the left button MouseLeft, controller buttons PadButton0 (A) to PadButton15 (Misc) in the order
// above.
{
    "deadZone": 0.25,
    "keys": [
        {"key": "LeftShift", "from": ["key:Space", "pad:LeftStick"]},
        {"key": "RightShift", "from": ["pad:RightStick"]},
        {"key": "Escape", "from": ["pad:Start"]},
        {"key": "Tab", "from": ["pad:Back"]},

        {"key": "U", "from": ["key:I", "key:K", "pad:DpadUp", "pad:DpadDown", "pad:DpadRight", "pad:DpadLeft"]},
        {"key": "E", "from": ["key:Q", "pad:B", "pad:A"]},
        {"key": "R", "from": ["key:F", "pad:RightTrigger", "pad:LeftTrigger"]},
        {"key": "T", "from": ["key:G", "pad:RightShoulder", "pad:LeftShoulder"]},
        {"key": "Y", "from": ["key:H", "pad:Y", "pad:X"]}
    ],
    "axes": [
        {"axis": "Vertical", "positive": ["key:W", "key:UpArrow"], "negative": ["key:S", "key:DownArrow"]},
        {"axis": "Vertical", "from": "pad:LeftY", "scale": -1},
        {"axis": "Horizontal", "positive": ["key:D", "key:RightArrow"], "negative": ["key:A", "key:LeftArrow"]},
        {"axis": "Horizontal", "from": "pad:LeftX"},

        {"axis": "upperArm", "positive": ["key:R", "pad:RightTrigger"], "negative": ["key:F", "pad:LeftTrigger"]},
        {"axis": "LowerArm", "positive": ["key:T", "pad:RightShoulder"], "negative": ["key:G", "pad:LeftShoulder"]},
        {"axis": "Hand", "positive": ["key:Y", "pad:Y"], "negative": ["key:H", "pad:X"]},
        {"axis": "Lifter", "positive": ["key:U", "pad:DpadUp"], "negative": ["key:J", "pad:DpadDown"]},
        {"axis": "Bucket", "positive": ["key:I", "pad:DpadRight"], "negative": ["key:K", "pad:DpadLeft"]},
        {"axis": "Slide", "positive": ["key:E", "pad:B"], "negative": ["key:Q", "pad:A"]},

        {"axis": "Mouse X", "from": "mouse:DragX", "scale": 0.1},
        {"axis": "Mouse Y", "from": "mouse:DragY", "scale": -0.1},
        {"axis": "Mouse X", "from": "touch:DragX", "scale": 0.1},
        {"axis": "Mouse Y", "from": "touch:DragY", "scale": -0.1},
        {"axis": "Mouse X", "from": "pad:RightX", "scale": 0.5},
        {"axis": "Mouse Y", "from": "pad:RightY", "scale": -0.5},
        {"axis": "Mouse ScrollWheel", "from": "mouse:Wheel", "scale": 0.1}
    ]
}
)TABLE";

// Reads the "from" of a key entry, or the "positive" or "negative" of an axis entry. `where` is
// the path inside the document, to which the index is added, so an error can point at
// "keys[2].from[1]".
std::vector<DeviceSource> readSources(const Json& j, const std::string& where, bool buttons) {
    std::vector<DeviceSource> out;
    // A single name is wrapped into a list of one, so "pad:A" and ["pad:A"] read the same.
    const Json list = j.is_string() ? Json::array({j}) : j;
    if (!list.is_array()) throw ContentError("expected an input name or a list of them, found " + shownValue(j), where);
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        DeviceSource s;
        if (!list[i].is_string() || !sourceFromName(list[i].get<std::string>(), s))
            throw ContentError("unknown input " + shownValue(list[i]) + " (\"key:Space\", \"pad:A\", \"mouse:Wheel\", ...)", at);
        // Motion is a distance per frame with no held state. Sticks and triggers do pass here,
        // because active() can compare them with the dead zone.
        if (buttons && s.kind == DeviceSource::Kind::Motion)
            throw ContentError("motion " + shownValue(list[i]) + " cannot be held like a button; use \"from\"", at);
        out.push_back(s);
    }
    return out;
}

// Refuses fields outside `allowed`, so a misspelt name such as "postive" gives an error instead of
// being silently ignored.
void onlyKeys(const Json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto& item : j.items()) {
        const std::string& k = item.key();  // (a named reference: clang 14 cannot capture a binding)
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; }))
            throw ContentError("unknown field \"" + clipText(k) + "\"", where);
    }
}

}  // namespace

// Parses "device:input". `out` is written only on success, so a caller's value survives a false
// result.
bool sourceFromName(const std::string& name, DeviceSource& out) {
    using Kind = DeviceSource::Kind;
    // Motions are matched by their whole name and first: "mouse:X" would otherwise reach the mouse
    // branch below and fail there, as X is no mouse button.
    if (int m = indexOf(kMotions, name); m >= 0) {
        out = {Kind::Motion, m, 0};
        return true;
    }
    const auto colon = name.find(':');
    if (colon == std::string::npos) return false;
    const std::string device = name.substr(0, colon);
    std::string what = name.substr(colon + 1);
    if (device == "key") {
        KeyCode k;
        // keyFromName() also knows None, MouseLeft and PadButton0. These are refused here, so
        // "key:MouseLeft" is no input name; the button is written "mouse:Left".
        if (!keyFromName(what, k) || !keyboardKey(k)) return false;
        out = {Kind::Key, static_cast<int>(k), 0};
        return true;
    }
    if (device == "mouse") {
        const int b = indexOf(kMouseButtons, what);
        if (b < 0) return false;
        out = {Kind::MouseButton, b, 0};
        return true;
    }
    if (device != "pad") return false;
    if (int b = indexOf(kPadButtons, what); b >= 0) {
        out = {Kind::PadButton, b, 0};
        return true;
    }
    int sign = 0;
    // The ending is taken off before the axis lookup: "pad:LeftY-" becomes "LeftY" with sign -1,
    // stored as code 1. Without an ending the sign stays 0, which means both directions.
    if (!what.empty() && (what.back() == '+' || what.back() == '-')) {
        sign = what.back() == '+' ? 1 : -1;
        what.pop_back();
    }
    const int a = indexOf(kPadAxes, what);
    if (a < 0) return false;
    out = {Kind::PadAxis, a, sign};
    return true;
}

// The reverse of sourceFromName(): code 1 with sign -1 gives "pad:LeftY-" again. The code indexes
// the name tables unchecked, so it must come from the table of the same kind.
std::string sourceName(const DeviceSource& s) {
    switch (s.kind) {
    case DeviceSource::Kind::Key: return std::string("key:") + keyName(static_cast<KeyCode>(s.code));
    case DeviceSource::Kind::MouseButton: return std::string("mouse:") + kMouseButtons[s.code];
    case DeviceSource::Kind::Motion: return kMotions[s.code];
    case DeviceSource::Kind::PadButton: return std::string("pad:") + kPadButtons[s.code];
    case DeviceSource::Kind::PadAxis:
        return std::string("pad:") + kPadAxes[s.code] + (s.sign > 0 ? "+" : s.sign < 0 ? "-" : "");
    }
    return "?";
}

bool knownAxis(const std::string& name) { return indexOf(kContinuousAxes, name) >= 0 || steppedAxis(name); }

bool steppedAxis(const std::string& name) { return indexOf(kSteppedAxes, name) >= 0; }

// ---- the table ----

BindingTable BindingTable::parse(const Json& j, const std::string& file) {
    // Fields that are absent leave the defaults of BindingTable in place, so an empty object is a
    // valid table with no entries.
    BindingTable t;
    // The checks below throw with a path inside the document only; the handler at the end puts the
    // file name in front.
    try {
        if (!j.is_object()) throw ContentError("expected {\"deadZone\", \"keys\", \"axes\"}, found " + shownValue(j));
        onlyKeys(j, {"deadZone", "keys", "axes"}, "");
        if (j.contains("deadZone")) {
            const Json& dz = j["deadZone"];
            // 1 is excluded because value() divides by 1 - deadZone.
            if (!dz.is_number() || dz.get<double>() < 0 || dz.get<double>() >= 1)
                throw ContentError("expected a number from 0 up to (not including) 1, found " + shownValue(dz), "deadZone");
            t.deadZone = dz.get<float>();
        }
        const Json keys = j.value("keys", Json::array());
        if (!keys.is_array()) throw ContentError("expected a list, found " + shownValue(keys), "keys");
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string at = "keys[" + std::to_string(i) + "]";
            const Json& e = keys[i];
            if (!e.is_object()) throw ContentError("expected {\"key\", \"from\"}, found " + shownValue(e), at);
            onlyKeys(e, {"key", "from"}, at);
            KeyBinding b;
            // keyFromName() fills b.key before the comparison with None, so the order of these
            // tests matters. None is a known name but cannot be a target.
            if (!e.contains("key") || !e["key"].is_string() || !keyFromName(e["key"].get<std::string>(), b.key) ||
                b.key == KeyCode::None)
                throw ContentError("unknown key code " + shownValue(e.value("key", Json())) + " (\"Space\", \"Alpha7\", ...)",
                                   at + ".key");
            if (!e.contains("from")) throw ContentError("a key entry needs \"from\"", at);
            b.from = readSources(e["from"], at + ".from", true);
            t.keys.push_back(std::move(b));
        }
        const Json axes = j.value("axes", Json::array());
        if (!axes.is_array()) throw ContentError("expected a list, found " + shownValue(axes), "axes");
        for (size_t i = 0; i < axes.size(); ++i) {
            const std::string at = "axes[" + std::to_string(i) + "]";
            const Json& e = axes[i];
            if (!e.is_object()) throw ContentError("expected {\"axis\", ...}, found " + shownValue(e), at);
            onlyKeys(e, {"axis", "positive", "negative", "from", "scale"}, at);
            AxisBinding b;
            if (!e.contains("axis") || !e["axis"].is_string() || !knownAxis(e["axis"].get<std::string>()))
                throw ContentError("unknown axis " + shownValue(e.value("axis", Json())) + " (\"Vertical\", \"upperArm\", ...)",
                                   at + ".axis");
            b.axis = e["axis"].get<std::string>();
            const bool buttons = e.contains("positive") || e.contains("negative");
            // Equal means both or neither: "positive" together with "from" is true == true, an
            // entry with only "axis" is false == false, and both are refused.
            if (buttons == e.contains("from"))
                throw ContentError("an axis entry needs either \"positive\"/\"negative\" or \"from\"", at);
            if (e.contains("positive")) b.positive = readSources(e["positive"], at + ".positive", true);
            if (e.contains("negative")) b.negative = readSources(e["negative"], at + ".negative", true);
            // Takes one name, not a list, and unlike the button lists it accepts motion. A key or
            // button works too and then counts as 1 while held.
            if (e.contains("from")) {
                DeviceSource s;
                if (!e["from"].is_string() || !sourceFromName(e["from"].get<std::string>(), s))
                    throw ContentError("unknown input " + shownValue(e["from"]), at + ".from");
                b.from = s;
            }
            if (e.contains("scale")) {
                if (!e["scale"].is_number() || !std::isfinite(e["scale"].get<double>()))
                    throw ContentError("expected a number, found " + shownValue(e["scale"]), at + ".scale");
                // Relies on "from" having been read just above. A scale beside "positive" or
                // "negative" would have no effect in entryValue(), so it is reported.
                if (!b.from) throw ContentError("\"scale\" goes with \"from\"", at + ".scale");
                b.scale = e["scale"].get<float>();
            }
            t.axes.push_back(std::move(b));
        }
    } catch (ContentError& e) {
        // The exception is caught by reference and rethrown with a bare throw, so the changed
        // `where` travels on: "axes[3].scale" becomes "content/bindings/default.json:
        // axes[3].scale".
        e.where = e.where.empty() ? file : file + ": " + e.where;
        throw;
    }
    return t;
}

BindingTable BindingTable::load(const std::filesystem::path& file, const std::string& shownName) {
    return parse(readContentJson(file, shownName).value, shownName);
}

// Parsed once, on the first call, and shared by later callers. The text goes through the same
// checks as a content file, and it needs ignore_comments because of its long heading.
const BindingTable& BindingTable::builtIn() {
    static const BindingTable table =
        parse(Json::parse(kDefaultTable, nullptr, true, /*ignore_comments=*/true), "built-in bindings");
    return table;
}

namespace {
const char* const kTableFile = "bindings/default.json";
}

// Only a missing file falls back to the built-in table. A file that exists but has errors throws
// ContentError, so mistakes in it are not hidden by the defaults.
BindingTable loadContentBindings(const std::filesystem::path& contentRoot) {
    const std::filesystem::path file = contentRoot / kTableFile;
    std::error_code ec;
    // With an error code, exists() returns false instead of throwing, so a path that cannot be
    // queried also gets the built-in table.
    if (!std::filesystem::exists(file, ec)) return BindingTable::builtIn();
    return BindingTable::load(file, std::string("content/") + kTableFile);
}

// Loads the table only to see whether that throws: returns the error text, or an empty string when
// the table is valid or absent.
std::string checkContentBindings(const std::filesystem::path& contentRoot) {
    try {
        loadContentBindings(contentRoot);
    } catch (const ContentError& e) {
        return e.message();
    }
    return "";
}

// ---- devices ----

DeviceInput::DeviceInput(BindingTable table) : table_(std::move(table)) {}

// Records state, not events: a repeated press leaves the set unchanged, and releasing a key that
// is not down does nothing. Sources are stored with sign 0, the form in which active() and holds()
// look them up.
void DeviceInput::key(KeyCode k, bool down) {
    if (!keyboardKey(k)) return;
    const DeviceSource s{DeviceSource::Kind::Key, static_cast<int>(k), 0};
    if (down) down_.insert(s);
    else down_.erase(s);
}

void DeviceInput::mouseButton(MouseButton b, bool down) {
    const DeviceSource s{DeviceSource::Kind::MouseButton, static_cast<int>(b), 0};
    if (down) down_.insert(s);
    else down_.erase(s);
}

// Adds up the events of a frame: moves of 3 and 4 pixels read as 7. Drag counts only while the
// left button is already recorded as down, so its press must be fed before the motion.
void DeviceInput::mouseMotion(float dx, float dy) {
    motion_[static_cast<int>(Motion::MouseX)] += dx;
    motion_[static_cast<int>(Motion::MouseY)] += dy;
    if (active({DeviceSource::Kind::MouseButton, static_cast<int>(MouseButton::Left), 0}) && !dragBlocked_) {
        motion_[static_cast<int>(Motion::DragX)] += dx;
        motion_[static_cast<int>(Motion::DragY)] += dy;
    }
}

void DeviceInput::mouseWheel(float steps) { motion_[static_cast<int>(Motion::Wheel)] += steps; }

// A blocked drag is dropped, not kept for later.
void DeviceInput::touchDrag(float dx, float dy) {
    if (dragBlocked_) return;
    motion_[static_cast<int>(Motion::TouchX)] += dx;
    motion_[static_cast<int>(Motion::TouchY)] += dy;
}

void DeviceInput::padButton(PadButton b, bool down) {
    const DeviceSource s{DeviceSource::Kind::PadButton, static_cast<int>(b), 0};
    if (down) down_.insert(s);
    else down_.erase(s);
}

// Replaces the last reading, which then stands until the next report. A reading that is not finite
// becomes 0, because NaN would pass through clamp() and reach the axes.
void DeviceInput::padAxis(PadAxis a, float v) {
    pad_[static_cast<int>(a)] = std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;
}

// Forgets the controller's buttons, sticks and triggers but leaves keyboard and mouse held. Input
// learns of it at the next apply().
void DeviceInput::releasePad() {
    std::erase_if(down_, [](const DeviceSource& s) { return s.kind == DeviceSource::Kind::PadButton; });
    pad_.clear();
}

// Leaves fedKeys_ and fedAxes_ alone on purpose of the next apply(): it compares with them to
// release the keys and send 0 for the axes. Clearing them here would leave those keys held in
// Input.
void DeviceInput::releaseAll() {
    down_.clear();
    pad_.clear();
    motion_.clear();
    dragBlocked_ = false;
}

// Whether a source counts as held. It and value() call each other, but for different kinds (motion
// goes to value(), keys and buttons come from it), so the calls end.
bool DeviceInput::active(const DeviceSource& s) const {
    switch (s.kind) {
    case DeviceSource::Kind::PadAxis: {
        const auto it = pad_.find(s.code);
        const float v = it == pad_.end() ? 0.f : it->second;
        // With a dead zone of 0.25 and a stick at -0.4, sign 0 gives 0.4 and sign -1 gives 0.4,
        // both held; sign +1 gives -0.4, not held.
        return (s.sign == 0 ? std::fabs(v) : v * static_cast<float>(s.sign)) > table_.deadZone;
    }
    case DeviceSource::Kind::Motion: return value(s) != 0;
    default: return down_.count(DeviceSource{s.kind, s.code, 0}) > 0;
    }
}

float DeviceInput::value(const DeviceSource& s) const {
    switch (s.kind) {
    case DeviceSource::Kind::Motion: {
        const auto it = motion_.find(s.code);
        return it == motion_.end() ? 0.f : it->second;
    }
    case DeviceSource::Kind::PadAxis: {
        const auto it = pad_.find(s.code);
        float v = it == pad_.end() ? 0.f : it->second;
        // Half a stick reads as a positive amount whichever half it is: "pad:LeftY-" at -0.625
        // gives 0.625, and 0 when the stick is pushed the other way.
        if (s.sign != 0) v = std::max(0.f, v * static_cast<float>(s.sign));
        // Nothing inside the dead zone, then smoothly from 0 to 1.
        const float size = std::fabs(v);
        if (size <= table_.deadZone) return 0;
        // With a dead zone of 0.25, a size of 0.625 gives 0.375 / 0.75 = 0.5 and a full push gives
        // 1. Without the subtraction the value would jump from 0 to 0.25 at the edge.
        return std::copysign((size - table_.deadZone) / (1 - table_.deadZone), v);
    }
    default: return active(s) ? 1.f : 0.f;
    }
}

// The value of one table entry; axis() chooses among the entries of the same axis.
float DeviceInput::entryValue(const AxisBinding& b) const {
    auto any = [&](const std::vector<DeviceSource>& list) {
        return std::any_of(list.begin(), list.end(), [&](const DeviceSource& s) { return active(s); });
    };
    // Both directions held cancel to 0, and several inputs held for one direction still count as
    // 1.
    if (!b.from) return (any(b.positive) ? 1.f : 0.f) - (any(b.negative) ? 1.f : 0.f);
    // For an arm axis the scale matters only by its sign: a stick at 0.3 gives about 0.067, times
    // -1 is -0.067, which becomes -1. On other axes 12 pixels of motion times 0.1 stays 1.2, while
    // a stick is cut to 1.
    const float v = value(*b.from) * b.scale;
    // The arm joints react only to exactly -1 and 1: past the dead zone an arm axis takes the sign.
    if (steppedAxis(b.axis)) return v > 0 ? 1.f : v < 0 ? -1.f : 0.f;
    // Sticks stay within -1..1; motion deltas are as large as the motion.
    return b.from->kind == DeviceSource::Kind::PadAxis ? std::clamp(v, -1.f, 1.f) : v;
}

// Whether a virtual key is held, by its own key or button or by an entry of the table. Entries
// look at physical inputs, so bindings do not chain: in the built-in table F holds the virtual R,
// yet "key:R" stays inactive and upperArm reads -1, not 0.
bool DeviceInput::holds(KeyCode k) const {
    const int n = static_cast<int>(k);
    using Kind = DeviceSource::Kind;
    if (keyboardKey(k) && down_.count({Kind::Key, n, 0})) return true;
    // The subtraction undoes offset(): MouseRight gives 1. Key codes outside the three buttons
    // fall out of the range test, as they do for the 16 controller buttons below.
    const int mouse = n - static_cast<int>(KeyCode::MouseLeft);
    if (mouse >= 0 && mouse < 3 && down_.count({Kind::MouseButton, mouse, 0})) return true;
    const int pad = n - static_cast<int>(KeyCode::PadButton0);
    if (pad >= 0 && pad < 16 && down_.count({Kind::PadButton, pad, 0})) return true;
    for (auto& b : table_.keys)
        if (b.key == k && std::any_of(b.from.begin(), b.from.end(), [&](const DeviceSource& s) { return active(s); }))
            return true;
    return false;
}

float DeviceInput::axis(const std::string& name) const {
    float best = 0;
    for (auto& b : table_.axes) {
        if (b.axis != name) continue;
        const float v = entryValue(b);
        // Strictly larger, so on a tie the earlier entry wins: with S held (-1) and the left stick
        // fully up (1), Vertical stays -1 in the built-in table.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

// Feeds Input under `this` as owner, so releases here do not let go of keys that another feeder
// holds.
void DeviceInput::apply(Input& in) {
    std::set<KeyCode> keys;
    // Each key and button that is down counts as itself, whether or not the table mentions it.
    for (auto& s : down_) {
        if (s.kind == DeviceSource::Kind::Key) keys.insert(static_cast<KeyCode>(s.code));
        if (s.kind == DeviceSource::Kind::MouseButton) keys.insert(offset(KeyCode::MouseLeft, s.code));
        if (s.kind == DeviceSource::Kind::PadButton) keys.insert(offset(KeyCode::PadButton0, s.code));
    }
    for (auto& b : table_.keys)
        if (holds(b.key)) keys.insert(b.key);
    // Only changes are sent: keys fed last time and no longer held are released, then new ones are
    // pressed. fedKeys_ must keep the old set until both loops are done.
    for (KeyCode k : fedKeys_)
        if (!keys.count(k)) in.setKey(k, false, this);
    for (KeyCode k : keys)
        if (!fedKeys_.count(k)) in.setKey(k, true, this);
    fedKeys_ = std::move(keys);
    for (auto& b : table_.axes) {
        // The count() test comes first so that an axis never fed before is sent even when it is 0.
        // An axis with several entries is met again here, finds its value already stored and is
        // skipped.
        if (fedAxes_.count(b.axis) && fedAxes_[b.axis] == axis(b.axis)) continue;
        fedAxes_[b.axis] = axis(b.axis);
        in.setAxis(b.axis, fedAxes_[b.axis], this);
    }
}

// Motion is a distance per frame, so it starts again from 0, and the next apply() sends that to
// the axes. Held buttons and stick positions last until an event changes them.
void DeviceInput::endFrame() { motion_.clear(); }

}  // namespace bh
