// The level's countdown: once started it counts down a second at a time and fails the level when
// it has run out.
#pragma once

#include "platform/engine.h"

namespace bh {

class Timer : public Component {
public:
    /// Seconds left; the starting value is set in the scene.
    int time = 0;
    /// Shows `time`; its parent object is the timer display.
    Ref<Text> timeTxt;

    /// Starts the countdown: shows the display and counts down every second of game time.
    void StartTime();
    /// Whether the countdown runs.
    bool counting() const { return counting_; }

    static void describe(TypeBuilder<Timer>& t);

private:
    void UpdateTime();
    bool counting_ = false;
};

}  // namespace bh
