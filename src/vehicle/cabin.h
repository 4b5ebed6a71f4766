// The cabin's two doors and two windows: each key toggles its panel open or shut, and the panel
// swings smoothly toward its target with the door sound.
#pragma once

#include <memory>

#include "platform/engine.h"
#include "platform/touch_input.h"

namespace bh {

class Cabin : public Component {
public:
    Ref<SceneObject> Door_Left;
    KeyCode keyLeftDoor = KeyCode::None;
    float angelFB_LeftDoor = 0;  // opening angle about the door's own up axis, degrees

    Ref<SceneObject> Door_Right;
    KeyCode keyRightDoor = KeyCode::None;
    float angelFB_RightDoor = 0;

    Ref<SceneObject> Window_Left;
    KeyCode keyLeftWindow = KeyCode::None;
    float angelFB_LeftWindow = 0;

    Ref<SceneObject> Window_Right;
    KeyCode keyRightWindow = KeyCode::None;
    float angelFB_RightWindow = 0;

    /// The door sound, played for all four panels.
    std::shared_ptr<AudioClip> doorS;

    /// Whether the next press of that panel's key opens it (true) or closes it (false).
    bool opensNextLeftDoor() const { return a; }
    bool opensNextRightDoor() const { return b; }
    bool opensNextLeftWindow() const { return c; }
    bool opensNextRightWindow() const { return d; }

    void onStart() override;
    void onUpdate() override;
    static void describe(TypeBuilder<Cabin>& t);

    /// Whether a panel is open now (0 left door, 1 right door, 2 left window, 3 right window).
    bool isOpen(int panel) const {
        const bool closed[4] = {a, b, c, d};
        return panel >= 0 && panel < 4 && !closed[panel];
    }

private:
    float smooth = 0.3f;  // the swing closes smooth * 10 of the remaining angle per second
    Quat tRotationLeft_Door{1, 0, 0, 0};
    Quat tRotationRight_Door{1, 0, 0, 0};
    Quat tRotationLeft_Window{1, 0, 0, 0};
    Quat tRotationRight_Window{1, 0, 0, 0};
    bool a = true, b = true, c = true, d = true;
    Ref<AudioSource> sound_Door;

    void toggle(KeyCode key, float angle, Quat& target, bool& opensNext);
};

}  // namespace bh
