#include "level/key_pause.h"

namespace bh {

// Read every frame, also while the game stands still; the first key pressed in the table order wins.
void KeyPressPaused::onUpdate() {
    const Input& in = input();
    if (in.pressed(motionSlow0)) engine().setTimeScale(0);
    else if (in.pressed(motionSlow1)) engine().setTimeScale(0.05f);
    else if (in.pressed(motionMedium)) engine().setTimeScale(0.3f);
    else if (in.pressed(motionFast)) engine().setTimeScale(1);
}

void KeyPressPaused::describe(TypeBuilder<KeyPressPaused>& t) {
    t.field("motionSlow0", &KeyPressPaused::motionSlow0);
    t.field("motionSlow1", &KeyPressPaused::motionSlow1);
    t.field("motionMedium", &KeyPressPaused::motionMedium);
    t.field("motionFast", &KeyPressPaused::motionFast);
}

}  // namespace bh
