// The orbit camera: circles the vehicle at a distance, turned by the drag axes, zoomed by the
// scroll axis and frozen while RightShift is held. It starts behind the vehicle and, after a few
// seconds without orbit input, swings back behind it. Its view key cycles three views: this chase
// view, the cab view (the driver's eye, looking ahead) and a top-down work view above and behind
// the vehicle that keeps its heading while the tools are worked. The chase and work views keep out
// of solid objects: a sphere cast from the target stops the eye in front of them.
#pragma once

#include "platform/engine.h"

namespace bh {

class CameraOrbitEx : public Component {
public:
    enum View { Chase = 0, Cab = 1, Work = 2 };
    /// Store keys of the player's camera settings: seconds without orbit input before the chase
    /// view swings back behind the vehicle (0: never; absent: `recenterDelay`), and 1 to invert the
    /// vertical orbit.
    static constexpr const char* kRecenterKey = "cameraRecenter";
    static constexpr const char* kInvertYKey = "invertCameraY";

    Ref<SceneObject> target_Car;  // the orbited vehicle; no orbit while empty
    float distance = 6;           // orbit radius, world units
    float yMinLi = -30;           // lowest pitch, degrees
    float yMaxLi = 85;            // highest pitch, degrees
    /// Cycles the views.
    KeyCode viewKey = KeyCode::Tab;
    /// Seconds without orbit input before the chase view swings back (0: never).
    float recenterDelay = 3;
    /// The cab view's eye in the target's own frame (metres), and the work view's place above and
    /// behind the target (metres, in the frame of the target's heading).
    Vec3 cabOffset{0, 1.5f, 0.05f};
    Vec3 workOffset{0, 10, -6};
    /// Radius of the sphere cast from the target toward the chase and work eyes (metres): a solid
    /// object in the way pulls the camera in front of it (0: no cast).
    float clearance = 0.3f;

    /// Yaw and pitch of the orbit in degrees (yaw unbounded).
    float yaw() const { return x; }
    float pitch() const { return y; }
    /// Whether RightShift has frozen the orbit.
    bool frozen() const { return xSpeed == 0 && ySpeed == 0; }
    /// The view shown now.
    int view() const { return view_; }
    /// Shows the next view (chase, cab, work, chase, ...).
    void NextView();

    /// Wraps an angle once into -360..360 and clamps it to [min, max].
    static float ClampAngle(float angle, float min, float max);
    /// The heading of an object about the world's vertical, degrees (0 facing +Z).
    static float headingOf(const SceneObject& o);

    void onAfterUpdate() override;
    static void describe(TypeBuilder<CameraOrbitEx>& t);

private:
    static constexpr float kXSpeed = 250;
    static constexpr float kYSpeed = 120;
    void placeChase(const Vec3& target, const SceneObject& car);
    /// `offset` from `target`, shortened to where the clearance sphere first touches a solid.
    Vec3 keepClear(const Vec3& target, const Vec3& offset, const SceneObject& car) const;
    float x = 0;
    float y = 0;
    float xSpeed = kXSpeed;
    float ySpeed = kYSpeed;
    bool placed_ = false;   // the yaw has been set behind the vehicle
    float idle_ = 0;        // seconds without orbit input
    int view_ = Chase;
    float workHeading_ = 0;  // the heading the work view looks along
    bool workHeld_ = false;  // the work view's heading has been taken since it was chosen
};

}  // namespace bh
