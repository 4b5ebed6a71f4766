// The front bucket's tilt: one tool part turned about a chosen axis with two keys.
#pragma once

#include "platform/engine.h"
#include "platform/touch_input.h"
#include "vehicle/rear_arm.h"

namespace bh {

/// Tilts `target` between its limits and aligns its cylinder; sets the rear arm's sound pitch.
class FrontBucket : public Component {
public:
    enum class RotAxis { XAxis = 0, YAxis = 1, ZAxis = 2 };

    Ref<SceneObject> Pis1T;
    Ref<SceneObject> Pis2T;
    KeyCode KeyAB = KeyCode::None;
    KeyCode KeyBAK = KeyCode::None;
    float speed = 0;
    float minValue = 0;
    float maxValue = 0;
    Vec3 myRotation{0, 0, 0};
    Ref<SceneObject> target;
    RotAxis myRotAxis = RotAxis::XAxis;
    Ref<RearArron> soundT;

    /// One frame's tilt in the increasing direction, clamped to the limits.
    void Frontbucketfor();
    /// One frame's tilt in the decreasing direction, clamped to the limits.
    void Frontbucketrea();

    void onStart() override;
    void onUpdate() override;
    void onAfterUpdate() override;

    static void describe(TypeBuilder<FrontBucket>& t);

private:
    void tilt(float delta);
};

}  // namespace bh
