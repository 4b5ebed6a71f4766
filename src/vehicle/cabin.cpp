/*
 * Turns panels by changing a stored target rotation on a key press and letting the panel follow it
 * over the next frames. onStart has to run first, because it takes the scene's pose as the first
 * target. onUpdate handles the keys before the swings, so a press moves its panel in the same
 * frame.
 */
#include "vehicle/cabin.h"

#include <algorithm>

namespace bh {

namespace {

/// Normalised linear blend along the shorter way between two rotations.
Quat nlerp(const Quat& from, Quat to, float t) {
    // A quaternion and its negative are the same rotation; a negative dot product means the blend
    // would take the long way round.
    if (glm::dot(from, to) < 0) to = -to;
    return glm::normalize(from * (1 - t) + to * t);
}

void captureRotation(const Ref<SceneObject>& panel, Quat& target) {
    if (panel) target = panel->transform().localRotation();
}

void swing(const Ref<SceneObject>& panel, const Quat& target, float factor) {
    if (!panel) return;  // a cabin without this panel
    Transform& tf = panel->transform();
    tf.setLocalRotation(nlerp(tf.localRotation(), target, factor));
}

}  // namespace

void Cabin::onStart() {
    captureRotation(Door_Left, tRotationLeft_Door);
    captureRotation(Door_Right, tRotationRight_Door);
    captureRotation(Window_Left, tRotationLeft_Window);
    captureRotation(Window_Right, tRotationRight_Window);
    sound_Door = object().getComponent<AudioSource>();
}

// The turn is added to the target, not to the panel's current pose, so presses in mid-swing do not
// drift: with angle 90 the target goes 90 degrees from the start pose, then back to it.
void Cabin::toggle(KeyCode key, float angle, Quat& target, bool& opensNext) {
    if (!input().pressed(key)) return;
    // Composed on the target's own side, so the panel turns about its own up axis.
    target = target * quatAngleAxis(opensNext ? angle : -angle, Vec3(0, 1, 0));
    opensNext = !opensNext;
    if (sound_Door) sound_Door->playOnce(doorS, 0.7f);
}

void Cabin::onUpdate() {
    toggle(keyLeftDoor, angelFB_LeftDoor, tRotationLeft_Door, a);
    toggle(keyRightDoor, angelFB_RightDoor, tRotationRight_Door, b);
    toggle(keyLeftWindow, angelFB_LeftWindow, tRotationLeft_Window, c);
    toggle(keyRightWindow, angelFB_RightWindow, tRotationRight_Window, d);

    // At 0.02 s per frame this is 0.3 * 10 * 0.02 = 0.06 of the remaining turn. The clamp keeps a
    // frame longer than a third of a second from overshooting.
    const float factor = std::clamp(smooth * 10 * engine().deltaTime(), 0.0f, 1.0f);
    swing(Door_Right, tRotationRight_Door, factor);
    swing(Door_Left, tRotationLeft_Door, factor);
    swing(Window_Right, tRotationRight_Window, factor);
    swing(Window_Left, tRotationLeft_Window, factor);
}

void Cabin::describe(TypeBuilder<Cabin>& t) {
    t.field("Door_Left", &Cabin::Door_Left);
    t.field("keyLeftDoor", &Cabin::keyLeftDoor);
    t.field("angelFB_LeftDoor", &Cabin::angelFB_LeftDoor);
    t.field("Door_Right", &Cabin::Door_Right);
    t.field("keyRightDoor", &Cabin::keyRightDoor);
    t.field("angelFB_RightDoor", &Cabin::angelFB_RightDoor);
    t.field("Window_Left", &Cabin::Window_Left);
    t.field("keyLeftWindow", &Cabin::keyLeftWindow);
    t.field("angelFB_LeftWindow", &Cabin::angelFB_LeftWindow);
    t.field("Window_Right", &Cabin::Window_Right);
    t.field("keyRightWindow", &Cabin::keyRightWindow);
    t.field("angelFB_RightWindow", &Cabin::angelFB_RightWindow);
    t.field("doorS", &Cabin::doorS);
}

}  // namespace bh
