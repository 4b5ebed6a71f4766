// A presentation rotator: spins a shown object slowly, turns, moves or scales it by dragging on an
// on-screen touch pad, and slides its camera between a near and a far position.
#pragma once

#include "platform/engine.h"

namespace bh {

class RotateCamera : public Component {
public:
    Ref<SceneObject> Camera;  // the camera whose local z MoveNear and MoveFar change
    int CamNearPos = 0;       // local z of the near position
    int CamFarPos = 0;        // local z of the far position
    bool selfRot = false;     // spin targetObject each physics step
    Ref<SceneObject> targetObject;
    bool horizontal = false;  // horizontal drag acts
    bool vertical = false;    // vertical drag acts
    bool toMove = false;
    bool movementX = false, movementY = false, movementZ = false;
    bool toScale = false;
    bool scaleUniform = false;
    bool scaleX = false, scaleY = false, scaleZ = false;
    bool toRotate = false;
    bool rotateX = false, rotateY = false, rotateZ = false;
    bool globalRotation = false;  // turn about the world's axes instead of the object's own
    /// Degrees of spin per physics step, and units, scale or degrees per pixel of drag.
    float speed = 0.1f;

    /// Starts a drag: samples the pointer and activates the pad.
    void TouchpadActivate();
    /// Ends the drag.
    void TouchpadDeactivate();
    /// Samples the pointer afresh, so the next step measures from here.
    void ResetMousePosition();
    /// Stops the slow spin.
    void stopSelfRot();
    /// Resumes the slow spin.
    void ContinueSelfRot();
    /// Slides the camera's local z to CamNearPos over 1 s.
    void MoveNear();
    /// Slides the camera's local z to CamFarPos over 1 s.
    void MoveFar();

    bool touchpadActive() const { return istouchpadactive; }

    void onStart() override;
    void onPhysicsStep() override;
    static void describe(TypeBuilder<RotateCamera>& t);

private:
    Vec2 currentMousePosition{0, 0};
    Vec2 mouseDeltaPosition{0, 0};
    Vec2 lastMousePosition{0, 0};
    bool istouchpadactive = false;

    void moveCameraZ(float z);
};

}  // namespace bh
