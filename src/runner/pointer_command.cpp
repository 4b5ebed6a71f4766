// The scenario command `pointer X Y`: the first touch, held down at a pixel of the 1280 x 720 screen.
//
// A `pointer` line on the screen puts the finger down there when none is down, and drags it there
// when one is. A line whose position lies off the screen (x below 0 or from 1280 up, y below 0 or
// from 720 up: `pointer -1 -1` for instance) lifts the finger where it last was; with no finger down
// it does nothing. As with a finger in a window:
//   - the game's pointer (Input::pointer, pointerDown) is at that pixel and down until lifted;
//   - the on-screen controls under it respond: a hold button holds its key and axis until the touch
//     lifts, a joystick's knob follows it, a slider follows it, a button pressed and lifted over
//     itself clicks, a drag over a scroll view scrolls it.
// The pointer moves at once; keys and axes that controls hold count from the next frame, like
// key-down, and a click runs at once, like `click`. Drags feed no "Mouse X" / "Mouse Y" axes: those
// come from the device bindings, which no scenario run uses (`axis "Mouse X" V` sets them).
#include <cmath>

#include "platform/display/ui_layout.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

constexpr float kScreenWidth = 1280, kScreenHeight = 720;

// The run's one touch and what the on-screen controls made of it.
struct Touch {
    UiPointer ui;
    bool down = false;
    Vec2 at{0, 0};
};

bool onScreen(Vec2 p) { return p.x >= 0 && p.x < kScreenWidth && p.y >= 0 && p.y < kScreenHeight; }

}  // namespace

void addPointerCommands(std::map<std::string, ScenarioCommand>& table) {
    table["pointer"] = ScenarioCommand{
        "pointer", "pointer X Y", ScenarioPhase::Step, 2, 2,
        [](const ScenarioArgs& a) -> ScenarioAction {
            const Vec2 p(static_cast<float>(scenarioNumber(a[0], "a screen x in pixels")),
                         static_cast<float>(scenarioNumber(a[1], "a screen y in pixels")));
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                throw ScenarioSyntaxError("expected a pixel position, found " + a[0] + " " + a[1]);
            return [p](ScenarioRun& run) {
                Engine& engine = run.engine();
                Touch& touch = run.state<Touch>();
                // The controls as they are laid out now, on the scenario's screen (also in a window).
                const UiLayout layout = layoutUi(engine, static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight));
                engine.guarded("pointer", nullptr, [&] {
                    if (!onScreen(p)) {
                        if (!touch.down) return;
                        touch.down = false;
                        engine.input().setPointer(touch.at, false);
                        touch.ui.up(layout, touch.at);
                        return;
                    }
                    engine.input().setPointer(p, true);
                    if (touch.down) {
                        touch.ui.move(layout, p);
                    } else {
                        touch.ui.down(layout, p);
                        touch.down = true;
                    }
                    touch.at = p;
                });
            };
        },
        {}};
}

}  // namespace bh::scenario_detail
