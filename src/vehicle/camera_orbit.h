// The orbit camera: circles the vehicle at a distance, turned by the drag axes, zoomed by the
// scroll axis and frozen while RightShift is held.
#pragma once

#include "platform/engine.h"

namespace bh {

class CameraOrbitEx : public Component {
public:
    Ref<SceneObject> target_Car;  // the orbited vehicle; no orbit while empty
    float distance = 6;           // orbit radius, world units
    float yMinLi = -30;           // lowest pitch, degrees
    float yMaxLi = 85;            // highest pitch, degrees

    /// Yaw and pitch of the orbit in degrees (yaw unbounded).
    float yaw() const { return x; }
    float pitch() const { return y; }
    /// Whether RightShift has frozen the orbit.
    bool frozen() const { return xSpeed == 0 && ySpeed == 0; }

    /// Wraps an angle once into -360..360 and clamps it to [min, max].
    static float ClampAngle(float angle, float min, float max);

    void onAfterUpdate() override;
    static void describe(TypeBuilder<CameraOrbitEx>& t);

private:
    static constexpr float kXSpeed = 250;
    static constexpr float kYSpeed = 120;
    float x = 0;
    float y = 0;
    float xSpeed = kXSpeed;
    float ySpeed = kYSpeed;
};

}  // namespace bh
