// Keys that slow down or freeze the game for a closer look: each sets its own time scale when pressed.
#pragma once

#include "platform/engine.h"
#include "platform/touch_input.h"

namespace bh {

class KeyPressPaused : public Component {
public:
    KeyCode motionSlow0 = KeyCode::Alpha7;   // time scale 0
    KeyCode motionSlow1 = KeyCode::Alpha8;   // time scale 0.05
    KeyCode motionMedium = KeyCode::Alpha9;  // time scale 0.3
    KeyCode motionFast = KeyCode::Alpha0;    // time scale 1

    void onUpdate() override;
    static void describe(TypeBuilder<KeyPressPaused>& t);
};

}  // namespace bh
