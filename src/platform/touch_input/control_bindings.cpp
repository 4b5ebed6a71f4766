// The binding table in force: the content's table with the player's choices over it.
#include <algorithm>
#include <array>
#include <optional>
#include <sstream>

#include "platform/engine.h"
#include "platform/engine/content.h"
#include "platform/settings_store.h"
#include "platform/touch_input.h"
#include "platform/touch_input/bindings.h"

namespace bh {

namespace {

using Kind = DeviceSource::Kind;

bool ofDevice(const DeviceSource& s, bool pad) {
    return pad ? s.kind == Kind::PadButton || s.kind == Kind::PadAxis : s.kind == Kind::Key;
}

// An action is an axis direction ("Bucket+") or a virtual key ("LeftShift").
struct Action {
    std::string axis;
    int direction = 0;
    KeyCode key = KeyCode::None;
};

bool parseAction(const std::string& name, Action& out) {
    if (name.size() > 1 && (name.back() == '+' || name.back() == '-')) {
        out.axis = name.substr(0, name.size() - 1);
        out.direction = name.back() == '+' ? 1 : -1;
        return steppedAxis(out.axis) || out.axis == "Vertical" || out.axis == "Horizontal";
    }
    return keyFromName(name, out.key) && out.key != KeyCode::None;
}

// Puts `source` first among the inputs of its device in `from`, in place of the first one there,
// which it returns (when there was one).
std::optional<DeviceSource> replaceFirst(std::vector<DeviceSource>& from, const DeviceSource& source, bool pad) {
    std::optional<DeviceSource> old;
    for (auto it = from.begin(); it != from.end(); ++it)
        if (ofDevice(*it, pad)) {
            old = *it;
            from.erase(it);
            break;
        }
    from.insert(from.begin(), source);
    return old;
}

void apply(BindingTable& t, const Action& a, const DeviceSource& source, bool pad) {
    if (!a.axis.empty()) {
        for (AxisBinding& b : t.axes)
            if (b.axis == a.axis && !b.from) {
                const auto old = replaceFirst(a.direction > 0 ? b.positive : b.negative, source, pad);
                // The input's other roles move with it: the key whose release lets the arm's
                // sound fall follows the key that moves the joint.
                if (old)
                    for (KeyBinding& k : t.keys) std::replace(k.from.begin(), k.from.end(), *old, source);
                return;
            }
        AxisBinding b;
        b.axis = a.axis;
        (a.direction > 0 ? b.positive : b.negative).push_back(source);
        t.axes.push_back(b);
        return;
    }
    for (KeyBinding& b : t.keys)
        if (b.key == a.key) {
            replaceFirst(b.from, source, pad);
            return;
        }
    t.keys.push_back(KeyBinding{a.key, {source}});
}

// A key or button that may be bound: no motion, no mouse, not the way back.
bool bindable(const std::string& name, DeviceSource& out) {
    if (!sourceFromName(name, out)) return false;
    if (name == "key:Escape" || name == "pad:Start") return false;
    if (out.kind == Kind::PadAxis)
        return out.sign != 0 || out.code == static_cast<int>(PadAxis::LeftTrigger) ||
               out.code == static_cast<int>(PadAxis::RightTrigger);
    return out.kind == Kind::Key || out.kind == Kind::PadButton;
}

}  // namespace

struct ControlBindings::Impl {
    Engine& engine;
    BindingTable base, table;
    std::vector<std::array<std::string, 3>> choices;  // action, device, input, in the order made
    uint64_t revision = 0;

    explicit Impl(Engine& e) : engine(e) {}

    void rebuild() {
        table = base;
        for (const auto& [action, device, input] : choices) {
            Action a;
            DeviceSource s;
            if (parseAction(action, a) && bindable(input, s)) apply(table, a, s, device == "pad");
        }
        ++revision;
    }

    void load() {
        choices.clear();
        std::istringstream in(engine.store().getString(kStoreKey));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string action, device, input;
            // A line that does not read as a choice is dropped, as a stale choice would be.
            if (words >> action >> device >> input && (device == "key" || device == "pad")) choices.push_back({action, device, input});
        }
        rebuild();
    }

    void save() {
        std::string text;
        for (const auto& [action, device, input] : choices) text += action + " " + device + " " + input + "\n";
        SettingsStore& s = engine.store();
        if (text.empty()) s.deleteKey(kStoreKey);
        else s.setString(kStoreKey, text);
        s.flush();
    }
};

ControlBindings::ControlBindings() : impl_(std::make_unique<Impl>(bh::engine())) {
    Engine& engine = impl_->engine;
    try {
        impl_->base = loadContentBindings(engine.content().root());
    } catch (const ContentError&) {
        impl_->base = BindingTable::builtIn();  // the window reports the bad table
    }
    impl_->load();
    engine.input().setLabeller([this](KeyCode key, const std::string& axis, int direction, InputDevice device) {
        return controlLabel(impl_->table, key, axis, direction, device == InputDevice::Pad);
    });
}

ControlBindings::~ControlBindings() {
    if (Engine::exists()) impl_->engine.input().setLabeller({});
}

ControlBindings& ControlBindings::get() { return engine().service<ControlBindings>(); }

std::string ControlBindings::label(const std::string& action, bool pad) const {
    Action a;
    if (!parseAction(action, a)) return "";
    return controlLabel(impl_->table, a.key, a.axis, a.direction, pad);
}

bool ControlBindings::bind(const std::string& action, const std::string& source) {
    Action a;
    DeviceSource s;
    if (!parseAction(action, a) || !bindable(source, s)) return false;
    const std::string device = ofDevice(s, true) ? "pad" : "key";
    // A later choice for the same action and device takes the place of the earlier one.
    std::erase_if(impl_->choices, [&](const auto& c) { return c[0] == action && c[1] == device; });
    impl_->choices.push_back({action, device, source});
    impl_->save();
    impl_->rebuild();
    return true;
}

void ControlBindings::resetToDefaults() {
    impl_->choices.clear();
    impl_->save();
    impl_->rebuild();
}

const BindingTable& ControlBindings::table() const { return impl_->table; }
uint64_t ControlBindings::revision() const { return impl_->revision; }

}  // namespace bh
