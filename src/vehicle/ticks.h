// A second tilting front tool part, worked like the bucket with its own keys and cylinder.
#pragma once

#include "platform/engine.h"
#include "platform/touch_input.h"
#include "vehicle/rear_arm.h"

namespace bh {

/// Tilts `target_Ticks` between its limits and aligns its cylinder; sets the rear arm's sound pitch.
class Ticks : public Component {
public:
    enum class RotAxis { XAxis = 0, YAxis = 1, ZAxis = 2 };

    Ref<SceneObject> Piston1A;
    Ref<SceneObject> Piston2A;
    KeyCode KeyAB = KeyCode::None;
    KeyCode KeyBAK = KeyCode::None;
    float speed = 0;
    float minValue = 0;
    float maxValue = 0;
    Vec3 myRotation{0, 0, 0};
    Ref<SceneObject> target_Ticks;
    RotAxis myRotAxis = RotAxis::XAxis;
    Ref<RearArron> soundR;

    /// One frame's tilt in the increasing direction, clamped to the limits.
    void Ticksup();
    /// One frame's tilt in the decreasing direction, clamped to the limits.
    void Ticksdowen();

    void onStart() override;
    void onUpdate() override;
    void onAfterUpdate() override;

    static void describe(TypeBuilder<Ticks>& t);

private:
    void tilt(float delta);
};

}  // namespace bh
