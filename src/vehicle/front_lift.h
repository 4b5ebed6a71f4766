// The front lifting forks: a left and a right part sliding between two positions.
#pragma once

#include "platform/engine.h"
#include "platform/touch_input.h"
#include "vehicle/rear_arm.h"

namespace bh {

/// Slides the two front lift parts with four keys; sets the rear arm's sound pitch.
class FrontLift : public Component {
public:
    Ref<SceneObject> targetA_L;
    Ref<SceneObject> targetB_R;
    float speed = 0;
    KeyCode KeyAB_L = KeyCode::None;
    KeyCode KeyBAK_L = KeyCode::None;
    Vec3 forwardPos_L{0, 0, 0};
    Vec3 rearPos_L{0, 0, 0};
    KeyCode KeyAB_R = KeyCode::None;
    KeyCode KeyBAK_R = KeyCode::None;
    Vec3 forwardPos_R{0, 0, 0};
    Vec3 rearPos_R{0, 0, 0};
    Ref<RearArron> soundG;

    /// One frame's slide of the left part toward `forwardPos_L`.
    void FrontliftupL();
    /// One frame's slide of the left part toward `rearPos_L`.
    void FrontliftdowenL();
    /// One frame's slide of the right part toward `forwardPos_R`.
    void FrontliftupR();
    /// One frame's slide of the right part toward `rearPos_R`.
    void FrontliftdowenR();

    void onUpdate() override;

    static void describe(TypeBuilder<FrontLift>& t);
};

}  // namespace bh
