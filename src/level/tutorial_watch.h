// Moves the first level's tutorial on when the player does what its tip asks, with the real
// controls: it watches the player's vehicle and the input and calls the tutorial's step operations
// in order. A step is watched only while its tip is on screen. When the ninth step is done it shows
// the objects of `reveal` (the spot to drive onto and its arrow).
#pragma once

#include <vector>

#include "level/tutorial.h"
#include "platform/engine.h"
#include "platform/touch_input.h"

namespace bh {

class TutorialWatch : public Component {
public:
    /// The watched tutorial.
    Ref<Tutorial> tutorial;
    /// Step 1: metres driven.
    float driveDistance = 3;
    /// Step 2: degrees the vehicle's heading turns (left and right add up).
    float turnAngle = 25;
    /// Step 3: the brake counts when pressed at this speed or more (m/s) and the vehicle then
    /// comes down below `stopSpeed`.
    float brakeSpeed = 1;
    float stopSpeed = 0.3f;
    KeyCode brakeKey = KeyCode::LeftShift;
    /// Step 4: orbit input ("Mouse X", "Mouse Y") summed, or a press of the camera's view key.
    float lookAmount = 15;
    KeyCode viewKey = KeyCode::Tab;
    /// Steps 5 to 8: seconds an arm control must be held.
    float holdTime = 0.4f;
    /// Shown when the tutorial is through.
    std::vector<Ref<SceneObject>> reveal;

    void onUpdate() override;
    static void describe(TypeBuilder<TutorialWatch>& t);

private:
    Ref<SceneObject> car_;
    int watching_ = -1;  // the step whose tip is shown, -1 between tips
    bool revealed_ = false;
    // What the step has seen since its tip came up.
    Vec3 lastPosition_{0};
    float lastHeading_ = 0;
    float progress_ = 0;  // metres, degrees, orbit input or seconds held, by step
    bool braking_ = false;
    bool doorWasOpen_ = false;

    SceneObject* vehicle();
    void begin(int step, SceneObject* car);
    bool done(int step, SceneObject* car);
    bool held(const char* axis) const;
    bool anyDoorOpen(SceneObject* car) const;
    void advance(int step);
};

}  // namespace bh
