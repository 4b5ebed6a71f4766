// The scenario commands `press-key NAME` and `release-key NAME`: a keyboard key goes down or up as
// on a real keyboard, through the binding table in force (the content's with the player's own
// choices), so that the virtual keys and axes it is bound to follow, as in play. `key-down` and
// `axis` set virtual keys and axes directly instead. A key still held when the bindings change is
// released under the old table first, as the window does.
#include "platform/touch_input.h"
#include "platform/touch_input/bindings.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

struct Keyboard {
    std::unique_ptr<DeviceInput> devices;
    uint64_t revision = 0;
};

DeviceInput& devicesFor(ScenarioRun& run) {
    Keyboard& k = run.state<Keyboard>();
    const ControlBindings& bindings = ControlBindings::get();
    if (!k.devices || k.revision != bindings.revision()) {
        if (k.devices) {
            k.devices->releaseAll();
            k.devices->apply(run.engine().input());
        }
        k.devices = std::make_unique<DeviceInput>(bindings.table());
        k.revision = bindings.revision();
    }
    return *k.devices;
}

}  // namespace

void addDeviceCommands(std::map<std::string, ScenarioCommand>& table) {
    for (const char* name : {"press-key", "release-key"}) {
        const std::string n = name;
        table[n] = ScenarioCommand{
            n, n + " NAME", ScenarioPhase::Step, 1, 1,
            [n](const ScenarioArgs& a) -> ScenarioAction {
                KeyCode key = KeyCode::None;
                if (!keyFromName(a[0], key) || key >= KeyCode::MouseLeft)
                    throw ScenarioSyntaxError("expected a keyboard key name (\"L\", \"Space\", ...), found " + inQuotes(a[0]));
                const bool down = n == "press-key";
                return [key, down](ScenarioRun& run) {
                    Input& in = run.engine().input();
                    DeviceInput& devices = devicesFor(run);
                    if (down) {
                        in.setLastDevice(InputDevice::KeyboardMouse);
                        in.notePress(std::string("key:") + keyName(key));
                    }
                    devices.key(key, down);
                    devices.apply(in);
                };
            },
            {}};
    }
}

}  // namespace bh::scenario_detail
