// Names of what the player presses, from a binding table: the labels of the on-screen controls
// and of the in-game hints.
#include <array>

#include "platform/touch_input/bindings.h"

namespace bh {

namespace {

std::string keyLabel(KeyCode k) {
    const std::string n = keyName(k);
    if (n.rfind("Alpha", 0) == 0) return n.substr(5);
    if (n.rfind("Keypad", 0) == 0) return "Num " + n.substr(6);
    if (n.size() > 5 && n.compare(n.size() - 5, 5, "Arrow") == 0) return n.substr(0, n.size() - 5);
    if (n == "LeftShift") return "L Shift";
    if (n == "RightShift") return "R Shift";
    if (n == "LeftControl") return "L Ctrl";
    if (n == "RightControl") return "R Ctrl";
    if (n == "LeftAlt") return "L Alt";
    if (n == "RightAlt") return "R Alt";
    if (n == "Return") return "Enter";
    if (n == "Escape") return "Esc";
    return n;
}

std::string padButtonLabel(int b) {
    static const std::array<const char*, 16> names = {"A",  "B",  "X",      "Y",        "LB",       "RB",
                                                      "Back", "Start", "L3",  "R3",       "Guide",    "D-pad up",
                                                      "D-pad down", "D-pad left", "D-pad right", "Misc"};
    return b >= 0 && b < 16 ? names[static_cast<size_t>(b)] : "";
}

std::string padAxisLabel(int a) {
    static const std::array<const char*, 6> names = {"L stick", "L stick", "R stick", "R stick", "LT", "RT"};
    return a >= 0 && a < 6 ? names[static_cast<size_t>(a)] : "";
}

// The label of one source when it belongs to the device asked for.
std::string sourceLabel(const DeviceSource& s, bool pad) {
    using K = DeviceSource::Kind;
    if (!pad && s.kind == K::Key) return keyLabel(static_cast<KeyCode>(s.code));
    if (pad && s.kind == K::PadButton) return padButtonLabel(s.code);
    if (pad && s.kind == K::PadAxis) return padAxisLabel(s.code);
    return "";
}

// A stick for one direction of an axis: which way the stick goes for a positive `sign` of its
// value (x right, y down); a trigger has one way only.
std::string analogLabel(const DeviceSource& s, float sign, bool pad) {
    std::string l = sourceLabel(s, pad);
    if (l.empty() || s.kind != DeviceSource::Kind::PadAxis || s.code > static_cast<int>(PadAxis::RightY)) return l;
    const bool vertical = s.code == static_cast<int>(PadAxis::LeftY) || s.code == static_cast<int>(PadAxis::RightY);
    if (vertical) return l + (sign > 0 ? " down" : " up");
    return l + (sign > 0 ? " right" : " left");
}

std::string firstLabel(const std::vector<DeviceSource>& from, bool pad) {
    for (const DeviceSource& s : from)
        if (std::string l = sourceLabel(s, pad); !l.empty()) return l;
    return "";
}

}  // namespace

std::string controlLabel(const BindingTable& table, KeyCode key, const std::string& axis, int direction, bool pad) {
    if (!axis.empty()) {
        for (const AxisBinding& b : table.axes) {
            if (b.axis != axis) continue;
            std::string l = firstLabel(direction < 0 ? b.negative : b.positive, pad);
            if (l.empty() && b.from) l = analogLabel(*b.from, b.scale * static_cast<float>(direction), pad);
            if (!l.empty()) return l;
        }
    }
    if (key == KeyCode::None) return "";
    for (const KeyBinding& b : table.keys)
        if (b.key == key)
            if (std::string l = firstLabel(b.from, pad); !l.empty()) return l;
    // Every key and button also counts as itself.
    const int k = static_cast<int>(key), pad0 = static_cast<int>(KeyCode::PadButton0);
    if (pad) return k >= pad0 ? padButtonLabel(k - pad0) : "";
    return key < KeyCode::MouseLeft ? keyLabel(key) : "";
}

}  // namespace bh
