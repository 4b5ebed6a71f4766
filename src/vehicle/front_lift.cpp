/*
 * Slides a left and a right part between two positions each while keys are held. onUpdate walks a
 * table that ties each key to its step and its effect on the sound, so both sides can move in the
 * same frame. All four rows set the pitch of the one source in soundG.
 */
#include "vehicle/front_lift.h"

#include "vehicle/arm_steps.h"

namespace bh {

void FrontLift::FrontliftupL() { slideStep(targetA_L->transform(), forwardPos_L, speed * engine().deltaTime()); }
void FrontLift::FrontliftdowenL() { slideStep(targetA_L->transform(), rearPos_L, speed * engine().deltaTime()); }
void FrontLift::FrontliftupR() { slideStep(targetB_R->transform(), forwardPos_R, speed * engine().deltaTime()); }
void FrontLift::FrontliftdowenR() { slideStep(targetB_R->transform(), rearPos_R, speed * engine().deltaTime()); }

// Rows in this order; only the releases of the KeyBAK keys put the pitch back.
void FrontLift::onUpdate() {
    const Input& in = input();
    struct Row {
        KeyCode key;
        void (FrontLift::*step)();
        bool releaseResets;
    };
    // Built anew each frame, so a change to the key fields takes effect at once.
    const Row rows[] = {
        {KeyAB_L, &FrontLift::FrontliftupL, false},
        {KeyBAK_L, &FrontLift::FrontliftdowenL, true},
        {KeyAB_R, &FrontLift::FrontliftupR, false},
        {KeyBAK_R, &FrontLift::FrontliftdowenR, true},
    };
    // The last row to set the pitch wins. If KeyBAK_L is released while KeyAB_R is held, row two
    // sets the rest pitch and row three raises it again; with KeyAB_L held instead, the rest pitch
    // stands until the next frame.
    for (const Row& row : rows) {
        if (in.held(row.key)) {
            (this->*row.step)();
            setHydraulicPitch(soundG->audioF, kHydraulicMovingPitch);
        } else if (row.releaseResets && in.released(row.key)) {
            setHydraulicPitch(soundG->audioF, kHydraulicRestPitch);
        }
    }
}

void FrontLift::describe(TypeBuilder<FrontLift>& t) {
    t.field("targetA_L", &FrontLift::targetA_L);
    t.field("targetB_R", &FrontLift::targetB_R);
    t.field("speed", &FrontLift::speed);
    t.field("KeyAB_L", &FrontLift::KeyAB_L);
    t.field("KeyBAK_L", &FrontLift::KeyBAK_L);
    t.field("forwardPos_L", &FrontLift::forwardPos_L);
    t.field("rearPos_L", &FrontLift::rearPos_L);
    t.field("KeyAB_R", &FrontLift::KeyAB_R);
    t.field("KeyBAK_R", &FrontLift::KeyBAK_R);
    t.field("forwardPos_R", &FrontLift::forwardPos_R);
    t.field("rearPos_R", &FrontLift::rearPos_R);
    t.field("soundG", &FrontLift::soundG);
    t.op("FrontliftupL", &FrontLift::FrontliftupL);
    t.op("FrontliftdowenL", &FrontLift::FrontliftdowenL);
    t.op("FrontliftupR", &FrontLift::FrontliftupR);
    t.op("FrontliftdowenR", &FrontLift::FrontliftdowenR);
}

}  // namespace bh
