/*
 * Works on targetObject once per physics step: first the optional spin, then, while the pad is
 * active, the pointer's movement since the last step is applied as movement, scaling and rotation,
 * in that order. The three modes are independent switches and can act together, all sharing the
 * one speed factor. Activating the pad samples the pointer anew, so a drag begins with no
 * movement. The camera slide is separate and runs as a tween.
 */
#include "vehicle/rotate_camera.h"

#include "platform/touch_input.h"
#include "platform/tween.h"

namespace bh {

// Makes both samples equal. While the pad is inactive the last sample goes stale: if one drag
// ended at x = 100 and the next began at 400, the first step would see 300 pixels, a turn of 30
// degrees at the default speed.
void RotateCamera::ResetMousePosition() {
    currentMousePosition = input().pointer();
    lastMousePosition = currentMousePosition;
    mouseDeltaPosition = Vec2(0, 0);
}

void RotateCamera::onStart() {
    ResetMousePosition();
}

void RotateCamera::TouchpadActivate() {
    ResetMousePosition();
    istouchpadactive = true;
}

void RotateCamera::TouchpadDeactivate() { istouchpadactive = false; }
void RotateCamera::stopSelfRot() { selfRot = false; }
void RotateCamera::ContinueSelfRot() { selfRot = true; }

void RotateCamera::onPhysicsStep() {
    Transform& target = targetObject->transform();
    // Comes before the pad check, so the spin goes on during a drag and adds to it. The amount is
    // fixed per step and not scaled by time.
    if (selfRot) target.rotateWorld(Vec3(0, 1, 0), -speed);
    if (!istouchpadactive) return;

    currentMousePosition = input().pointer();
    mouseDeltaPosition = currentMousePosition - lastMousePosition;
    const Vec2 delta = mouseDeltaPosition;
    const Vec3 axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};

    if (toMove) {
        const bool moveOn[3] = {movementX, movementY, movementZ};
        for (int i = 0; i < 3; ++i) {
            if (!moveOn[i]) continue;
            // Along the object's own axis (its rotation, not its scale).
            const Vec3 along = target.rotation() * axes[i];
            // Both drag directions feed the same axis and add up. At speed 0.1, a drag of (20, -5)
            // gives 2 and -0.5, together 1.5 units along it.
            if (horizontal) target.translate(along * (speed * delta.x));
            if (vertical) target.translate(along * (speed * delta.y));
        }
    }

    if (toScale) {
        Vec3 scale = target.localScale();
        if (scaleUniform) {
            // The amount is added, not multiplied: 20 pixels at speed 0.1 turn a scale of (1, 2,
            // 1) into (3, 4, 3), which changes its proportions.
            if (horizontal) scale += Vec3(speed * delta.x);
            if (vertical) scale += Vec3(speed * delta.y);
        } else {
            const bool scaleOn[3] = {scaleX, scaleY, scaleZ};
            for (int i = 0; i < 3; ++i) {
                if (!scaleOn[i]) continue;
                if (horizontal) scale[i] += speed * delta.x;
                if (vertical) scale[i] += speed * delta.y;
            }
        }
        target.setLocalScale(scale);
    }

    if (toRotate) {
        const bool rotateOn[3] = {rotateX, rotateY, rotateZ};
        for (int i = 0; i < 3; ++i) {
            if (!rotateOn[i]) continue;
            // Turns are applied one after another, x before y before z. With local axes, each
            // later turn uses axes already tilted by the earlier ones.
            const auto turn = [&](float degrees) {
                if (globalRotation) target.rotateWorld(axes[i], degrees);
                else target.rotateLocal(axes[i], degrees);
            };
            if (horizontal) turn(speed * delta.x);
            if (vertical) turn(speed * delta.y);
        }
    }

    // Moves the reference point on, so each step sees only new movement; otherwise the whole drag
    // so far would be applied again every step.
    lastMousePosition = currentMousePosition;
}

void RotateCamera::moveCameraZ(float z) {
    // Starting from the current position keeps the camera's x and y as they are at the moment of
    // the call.
    Vec3 to = Camera->transform().localPosition();
    to.z = z;
    tweens::moveLocal(*Camera, to, 1);
}

void RotateCamera::MoveNear() { moveCameraZ(static_cast<float>(CamNearPos)); }
void RotateCamera::MoveFar() { moveCameraZ(static_cast<float>(CamFarPos)); }

void RotateCamera::describe(TypeBuilder<RotateCamera>& t) {
    t.field("Camera", &RotateCamera::Camera);
    t.field("CamNearPos", &RotateCamera::CamNearPos);
    t.field("CamFarPos", &RotateCamera::CamFarPos);
    t.field("selfRot", &RotateCamera::selfRot);
    t.field("targetObject", &RotateCamera::targetObject);
    t.field("horizontal", &RotateCamera::horizontal);
    t.field("vertical", &RotateCamera::vertical);
    t.field("toMove", &RotateCamera::toMove);
    t.field("movementX", &RotateCamera::movementX);
    t.field("movementY", &RotateCamera::movementY);
    t.field("movementZ", &RotateCamera::movementZ);
    t.field("toScale", &RotateCamera::toScale);
    t.field("scaleUniform", &RotateCamera::scaleUniform);
    t.field("scaleX", &RotateCamera::scaleX);
    t.field("scaleY", &RotateCamera::scaleY);
    t.field("scaleZ", &RotateCamera::scaleZ);
    t.field("toRotate", &RotateCamera::toRotate);
    t.field("rotateX", &RotateCamera::rotateX);
    t.field("rotateY", &RotateCamera::rotateY);
    t.field("rotateZ", &RotateCamera::rotateZ);
    t.field("globalRotation", &RotateCamera::globalRotation);
    t.field("speed", &RotateCamera::speed);
    t.op("TouchpadActivate", &RotateCamera::TouchpadActivate);
    t.op("TouchpadDeactivate", &RotateCamera::TouchpadDeactivate);
    t.op("ResetMousePosition", &RotateCamera::ResetMousePosition);
    t.op("stopSelfRot", &RotateCamera::stopSelfRot);
    t.op("ContinueSelfRot", &RotateCamera::ContinueSelfRot);
    t.op("MoveNear", &RotateCamera::MoveNear);
    t.op("MoveFar", &RotateCamera::MoveFar);
}

}  // namespace bh
