#include "level/level_timer.h"

#include <string>

#include "level/game_manager.h"

namespace bh {

// A second start would run a second countdown beside the first (two steps a second); it is ignored.
void Timer::StartTime() {
    if (counting_) return;
    counting_ = true;
    logLine("Timer Start");
    SceneObject* display = timeTxt->object().parent();
    if (!display) throw MissingReference("Timer.timeTxt has no parent object to show");
    display->setActive(true);
    callRepeating(1, 1, [this] { UpdateTime(); });
}

// Counts down to 0 and stays there; at 0 it fails the level every second, and the level controller
// acts on the first call only. A start value below 0 fails at the first step.
void Timer::UpdateTime() {
    if (time > 0) {
        --time;
        timeTxt->text = std::to_string(time);
        return;
    }
    timeTxt->text = std::to_string(time);
    if (GameManager* gm = levelController()) gm->GameOver();
}

void Timer::describe(TypeBuilder<Timer>& t) {
    t.field("time", &Timer::time).range(0, 86400);
    t.field("timeTxt", &Timer::timeTxt);
    t.op("StartTime", &Timer::StartTime);
}

}  // namespace bh
