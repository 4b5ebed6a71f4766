/*
 * Runs the rear arm in two phases per frame. onUpdate turns keys, named axes and the slider into a
 * table of conditions, runs the step of each row that holds and sets the sound pitch;
 * onAfterUpdate then aligns the cylinders to the result. Sliding parts are stepped towards an end
 * position, while rotating joints keep their own Euler angles here, which are stepped, limited and
 * written to the transform. onStart has to run before the first frame, since it fills those angles
 * and the audio source from the scene.
 */
#include "vehicle/rear_arm.h"

#include "vehicle/arm_steps.h"

namespace bh {

namespace {

// Speeds are per second; multiplied by this they become the step of one frame, so motion does not
// depend on the frame rate. A speed of 2 at 0.02 s gives a step of 0.04.
float frameTime() { return engine().deltaTime(); }

// Rebuilds a joint's local rotation from its stored Euler angles.
void applyEuler(const Ref<SceneObject>& part, const Vec3& angles) { part->transform().setLocalEuler(angles); }

}  // namespace

// For the slides the direction comes from the end position passed in, so up and down both hand
// over a positive step. The rotating joints below have no end position and choose their direction
// by the sign of the step instead.
void RearArron::RearliftupL() { slideStep(targetA_L->transform(), forwardPos_L, speed * frameTime()); }
void RearArron::RearliftdowenL() { slideStep(targetA_L->transform(), rearPos_L, speed * frameTime()); }
void RearArron::RearliftupR() { slideStep(targetB_R->transform(), forwardPos_R, speed * frameTime()); }
void RearArron::RearliftdowenR() { slideStep(targetB_R->transform(), rearPos_R, speed * frameTime()); }

// Called from onUpdate while the slider stands at 0, and its counterpart while it stands at 1. The
// carriage has its own speed, apart from the lift parts.
void RearArron::Arrow0up() { slideStep(arrow0->transform(), forwardPos_Arrow, speedRear_Arron * frameTime()); }
void RearArron::Arrow0dowen() { slideStep(arrow0->transform(), rearPos_Arrow, speedRear_Arron * frameTime()); }

// The stored angles are the master copy and the transform only receives them. One rotation can be
// written as several sets of angles, such as -10 or 350 degrees, so reading the transform back
// each frame could put a value outside the limits that had been inside them.
void RearArron::Arrow1up() {
    rotaryStep(myRotation_Arrow1, static_cast<int>(myRotAxis_Arrow1), speedRear_Arrow1 * frameTime(),
               minValue_Arrow1, maxValue_Arrow1);
    // Has to follow the step, which changes the stored angles in place; applied before it, the
    // joint would show the previous frame's angle.
    applyEuler(Arrow1, myRotation_Arrow1);
}
// Same speed, axis and limits as Arrow1up, with the step negated. At 30 degrees per second and
// 0.02 s the step is -0.6 degrees.
void RearArron::Arrow1dowen() {
    rotaryStep(myRotation_Arrow1, static_cast<int>(myRotAxis_Arrow1), -speedRear_Arrow1 * frameTime(),
               minValue_Arrow1, maxValue_Arrow1);
    applyEuler(Arrow1, myRotation_Arrow1);
}
// Each joint has its own speed, limits, axis and angles, so tuning or moving one leaves the stored
// state of the others alone.
void RearArron::Arrow2up() {
    rotaryStep(myRotation_Arrow2, static_cast<int>(myRotAxis_Arrow2), speedRear_Arrow2 * frameTime(),
               minValue_Arrow2, maxValue_Arrow2);
    applyEuler(Arrow2, myRotation_Arrow2);
}
void RearArron::Arrow2dowen() {
    rotaryStep(myRotation_Arrow2, static_cast<int>(myRotAxis_Arrow2), -speedRear_Arrow2 * frameTime(),
               minValue_Arrow2, maxValue_Arrow2);
    applyEuler(Arrow2, myRotation_Arrow2);
}
void RearArron::Arrow3up() {
    rotaryStep(myRotation_Arrow3, static_cast<int>(myRotAxis_Arrow3), speedRear_Arrow3 * frameTime(),
               minValue_Arrow3, maxValue_Arrow3);
    applyEuler(Arrow3, myRotation_Arrow3);
}
void RearArron::Arrow3dowen() {
    rotaryStep(myRotation_Arrow3, static_cast<int>(myRotAxis_Arrow3), -speedRear_Arrow3 * frameTime(),
               minValue_Arrow3, maxValue_Arrow3);
    applyEuler(Arrow3, myRotation_Arrow3);
}

// The hand and the jaw turn by the same amount but are clamped each on its own, so a jaw that
// starts apart from the hand keeps turning after the hand has met a limit.
void RearArron::handStep(float delta) {
    // The enum's number doubles as the index of the Euler component to change: 0 for x, 1 for y, 2
    // for z. The jaw has no axis or limits of its own and borrows those of Arrow4.
    const int axis = static_cast<int>(myRotAxis_Arrow4);
    // With limits of -30 and 30, a hand at 25 and a jaw at 10, a delta of 10 leaves the hand at 30
    // and the jaw at 20. The next such step moves only the jaw, to 30.
    rotaryStep(myRotation_Arrow4, axis, delta, minValue_Arrow4, maxValue_Arrow4);
    rotaryStep(myRotation_Jaw, axis, delta, minValue_Arrow4, maxValue_Arrow4);
    applyEuler(Arrow4, myRotation_Arrow4);
    applyEuler(Jaw, myRotation_Jaw);
}
// Both directions go through handStep, so hand and jaw always receive the same signed delta.
void RearArron::Arrow4up() { handStep(speedRear_Arrow4 * frameTime()); }
void RearArron::Arrow4dowen() { handStep(-speedRear_Arrow4 * frameTime()); }

// A slide again, so the end position sets the direction, as with the lift parts and the carriage.
void RearArron::Arrow5up() { slideStep(arrow5->transform(), forwardPos_Arrow5, speedRear_Arron5 * frameTime()); }
void RearArron::Arrow5dowen() { slideStep(arrow5->transform(), rearPos_Arrow5, speedRear_Arron5 * frameTime()); }

// onUpdate moves the carriage only when the slider equals exactly 0 or 1. The value 0.5 matches
// neither, so the carriage halts where it is and does not travel to a middle position.
void RearArron::Reset() { RearSlide->setValue(0.5f); }

// Motion starts from the pose the joints have in the scene. Without this the angles would keep
// their earlier values, and the first step of a joint would make it jump there. Values already in
// these fields, audioF included, are overwritten.
void RearArron::onStart() {
    audioF = object().getComponent<AudioSource>();
    myRotation_Arrow1 = Arrow1->transform().localEuler();
    myRotation_Arrow2 = Arrow2->transform().localEuler();
    myRotation_Arrow3 = Arrow3->transform().localEuler();
    myRotation_Arrow4 = Arrow4->transform().localEuler();
    // Read from the jaw itself and not copied from the hand, which keeps any starting offset
    // between the two.
    myRotation_Jaw = Jaw->transform().localEuler();
    myRotation_Driller = Driller->transform().localEuler();
}

void RearArron::onUpdate() {
    const Input& in = input();
    // Read once, so both carriage rows judge the same value and can never be active together.
    const float slider = RearSlide->value();
    // Ties a condition to the step it triggers and to the key whose release ends the sound. Both
    // rows of a pair name the same resetKey. Check the sign when editing an axis row: Arrow1 goes
    // up at -1, whereas Arrow2, Arrow3 and Arrow4 go up at 1.
    struct Row {
        bool active;
        void (RearArron::*step)();
        KeyCode resetKey;
    };
    // Evaluated in this order; each row is checked on its own, so several parts can move in one
    // frame and the last pitch written stays. Only a pair's KeyFOR key puts the pitch back.
    const Row rows[] = {
        {in.held(KeyAB_L), &RearArron::RearliftupL, KeyFOR_L},
        {in.held(KeyFOR_L), &RearArron::RearliftdowenL, KeyFOR_L},
        {in.held(KeyAB_R), &RearArron::RearliftupR, KeyFOR_R},
        {in.held(KeyFOR_R), &RearArron::RearliftdowenR, KeyFOR_R},
        {slider == 0.0f, &RearArron::Arrow0up, KeyFOR_Arrow},
        {slider == 1.0f, &RearArron::Arrow0dowen, KeyFOR_Arrow},
        {axisExactly("Slide", -1), &RearArron::Arrow1up, KeyFOR_Arrow1},
        {axisExactly("Slide", 1), &RearArron::Arrow1dowen, KeyFOR_Arrow1},
        {axisExactly("upperArm", 1), &RearArron::Arrow2up, KeyFOR_Arrow2},
        {axisExactly("upperArm", -1), &RearArron::Arrow2dowen, KeyFOR_Arrow2},
        {axisExactly("LowerArm", 1), &RearArron::Arrow3up, KeyFOR_Arrow3},
        {axisExactly("LowerArm", -1), &RearArron::Arrow3dowen, KeyFOR_Arrow3},
        {axisExactly("Hand", 1), &RearArron::Arrow4up, KeyFOR_Arrow4},
        {axisExactly("Hand", -1), &RearArron::Arrow4dowen, KeyFOR_Arrow4},
        {in.held(KeyAB_Arrow5), &RearArron::Arrow5up, KeyFOR_Arrow5},
        {in.held(KeyFOR_Arrow5), &RearArron::Arrow5dowen, KeyFOR_Arrow5},
    };
    for (const Row& row : rows) {
        // An active row never looks at its resetKey. For a KeyFOR key this works out by itself:
        // while held its row is active, and in the frame of its release the row is inactive and
        // the release is seen.
        if (row.active) {
            (this->*row.step)();
            setHydraulicPitch(audioF, kHydraulicMovingPitch);
        } else if (in.released(row.resetKey)) {
            // A later row can undo the pitch set by an earlier one: with KeyAB_L held while
            // KeyFOR_L is released, the first row raises the pitch and the second puts it back
            // within that frame.
            setHydraulicPitch(audioF, kHydraulicRestPitch);
        }
    }
}

// After the frame's other work, so the cylinders follow the joints' final pose.
void RearArron::onAfterUpdate() {
    // Runs every frame whether or not a control was used, so the cylinders also follow parts that
    // other code has moved.
    alignCylinder(Piston1F, Piston2F);
    alignCylinder(Piston1G, Piston2G);
    alignCylinder(Piston1B, Piston2B);
    alignCylinder(Piston1C, Piston2C);
    alignCylinder(Piston1D, Piston2D);
    alignCylinder(Det1D, Det2D);
    alignCylinder(Det1C, Det2C);
}

void RearArron::describe(TypeBuilder<RearArron>& t) {
    Registry& r = Registry::get();
    // One list serves four separate enum types. Its numbers must equal the enumerators' values,
    // because the steps cast them to an axis index.
    const std::vector<std::pair<std::string, int>> axes{{"XAxis", 0}, {"YAxis", 1}, {"ZAxis", 2}};
    r.enumeration<RotAxis_Arrow1>(axes);
    r.enumeration<RotAxis_Arrow2>(axes);
    r.enumeration<RotAxis_Arrow3>(axes);
    r.enumeration<RotAxis_Arrow4>(axes);

    // The text names are written out separately from the members, so renaming a member leaves its
    // registered name as it was.
    t.field("RearSlide", &RearArron::RearSlide);
    t.field("targetA_L", &RearArron::targetA_L);
    t.field("targetB_R", &RearArron::targetB_R);
    t.field("speed", &RearArron::speed);
    t.field("KeyFOR_L", &RearArron::KeyFOR_L);
    t.field("KeyAB_L", &RearArron::KeyAB_L);
    t.field("forwardPos_L", &RearArron::forwardPos_L);
    t.field("rearPos_L", &RearArron::rearPos_L);
    t.field("KeyFOR_R", &RearArron::KeyFOR_R);
    t.field("KeyAB_R", &RearArron::KeyAB_R);
    t.field("forwardPos_R", &RearArron::forwardPos_R);
    t.field("rearPos_R", &RearArron::rearPos_R);
    t.field("arrow0", &RearArron::arrow0);
    t.field("KeyFOR_Arrow", &RearArron::KeyFOR_Arrow);
    t.field("KeyAB_Arrow", &RearArron::KeyAB_Arrow);
    t.field("forwardPos_Arrow", &RearArron::forwardPos_Arrow);
    t.field("rearPos_Arrow", &RearArron::rearPos_Arrow);
    t.field("speedRear_Arron", &RearArron::speedRear_Arron);
    t.field("Arrow1", &RearArron::Arrow1);
    t.field("KeyFOR_Arrow1", &RearArron::KeyFOR_Arrow1);
    t.field("KeyAB_Arrow1", &RearArron::KeyAB_Arrow1);
    t.field("speedRear_Arrow1", &RearArron::speedRear_Arrow1);
    t.field("minValue_Arrow1", &RearArron::minValue_Arrow1);
    t.field("maxValue_Arrow1", &RearArron::maxValue_Arrow1);
    // The angles are registered too, but onStart replaces them with the joint's pose in the scene.
    t.field("myRotation_Arrow1", &RearArron::myRotation_Arrow1);
    t.field("myRotAxis_Arrow1", &RearArron::myRotAxis_Arrow1);
    t.field("Arrow2", &RearArron::Arrow2);
    t.field("KeyFOR_Arrow2", &RearArron::KeyFOR_Arrow2);
    t.field("KeyAB_Arrow2", &RearArron::KeyAB_Arrow2);
    t.field("speedRear_Arrow2", &RearArron::speedRear_Arrow2);
    t.field("minValue_Arrow2", &RearArron::minValue_Arrow2);
    t.field("maxValue_Arrow2", &RearArron::maxValue_Arrow2);
    t.field("myRotation_Arrow2", &RearArron::myRotation_Arrow2);
    t.field("myRotAxis_Arrow2", &RearArron::myRotAxis_Arrow2);
    t.field("Arrow3", &RearArron::Arrow3);
    t.field("KeyFOR_Arrow3", &RearArron::KeyFOR_Arrow3);
    t.field("KeyAB_Arrow3", &RearArron::KeyAB_Arrow3);
    t.field("speedRear_Arrow3", &RearArron::speedRear_Arrow3);
    t.field("minValue_Arrow3", &RearArron::minValue_Arrow3);
    t.field("maxValue_Arrow3", &RearArron::maxValue_Arrow3);
    t.field("myRotation_Arrow3", &RearArron::myRotation_Arrow3);
    t.field("myRotAxis_Arrow3", &RearArron::myRotAxis_Arrow3);
    t.field("Arrow4", &RearArron::Arrow4);
    t.field("KeyFOR_Arrow4", &RearArron::KeyFOR_Arrow4);
    t.field("KeyAB_Arrow4", &RearArron::KeyAB_Arrow4);
    t.field("speedRear_Arrow4", &RearArron::speedRear_Arrow4);
    t.field("minValue_Arrow4", &RearArron::minValue_Arrow4);
    t.field("maxValue_Arrow4", &RearArron::maxValue_Arrow4);
    t.field("myRotation_Arrow4", &RearArron::myRotation_Arrow4);
    t.field("myRotation_Jaw", &RearArron::myRotation_Jaw);
    t.field("myRotation_Driller", &RearArron::myRotation_Driller);
    t.field("Jaw", &RearArron::Jaw);
    t.field("Driller", &RearArron::Driller);
    t.field("myRotAxis_Arrow4", &RearArron::myRotAxis_Arrow4);
    t.field("arrow5", &RearArron::arrow5);
    t.field("KeyFOR_Arrow5", &RearArron::KeyFOR_Arrow5);
    t.field("KeyAB_Arrow5", &RearArron::KeyAB_Arrow5);
    t.field("forwardPos_Arrow5", &RearArron::forwardPos_Arrow5);
    t.field("rearPos_Arrow5", &RearArron::rearPos_Arrow5);
    t.field("speedRear_Arron5", &RearArron::speedRear_Arron5);
    t.field("Piston1F", &RearArron::Piston1F);
    t.field("Piston2F", &RearArron::Piston2F);
    t.field("Piston1G", &RearArron::Piston1G);
    t.field("Piston2G", &RearArron::Piston2G);
    t.field("Piston1B", &RearArron::Piston1B);
    t.field("Piston2B", &RearArron::Piston2B);
    t.field("Piston1D", &RearArron::Piston1D);
    t.field("Piston2D", &RearArron::Piston2D);
    t.field("Piston1C", &RearArron::Piston1C);
    t.field("Piston2C", &RearArron::Piston2C);
    t.field("Det1D", &RearArron::Det1D);
    t.field("Det2D", &RearArron::Det2D);
    t.field("Det1C", &RearArron::Det1C);
    t.field("Det2C", &RearArron::Det2C);
    t.field("audioF", &RearArron::audioF);

    // These motions take no argument and work out their own frame step, so one call moves a part
    // by one frame's worth. handStep needs a delta and is left out.
    t.op("RearliftupL", &RearArron::RearliftupL);
    t.op("RearliftdowenL", &RearArron::RearliftdowenL);
    t.op("RearliftupR", &RearArron::RearliftupR);
    t.op("RearliftdowenR", &RearArron::RearliftdowenR);
    t.op("Arrow0up", &RearArron::Arrow0up);
    t.op("Arrow0dowen", &RearArron::Arrow0dowen);
    t.op("Arrow1up", &RearArron::Arrow1up);
    t.op("Arrow1dowen", &RearArron::Arrow1dowen);
    t.op("Arrow2up", &RearArron::Arrow2up);
    t.op("Arrow2dowen", &RearArron::Arrow2dowen);
    t.op("Arrow3up", &RearArron::Arrow3up);
    t.op("Arrow3dowen", &RearArron::Arrow3dowen);
    t.op("Arrow4up", &RearArron::Arrow4up);
    t.op("Arrow4dowen", &RearArron::Arrow4dowen);
    t.op("Arrow5up", &RearArron::Arrow5up);
    t.op("Arrow5dowen", &RearArron::Arrow5dowen);
    t.op("Reset", &RearArron::Reset);
}

}  // namespace bh
