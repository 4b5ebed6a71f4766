/*
 * Moves a jointed arm by adding steps to three stored Euler angles and writing them to the scene
 * objects every frame. onStart reads the angles from the scene once; after that the stored values
 * lead and the objects follow. onUpdate takes the arm step, then the plate step, then the sound
 * reset, and onAfterUpdate aligns the cylinder pairs once the joints have their new pose.
 */
#include "vehicle/front_arm.h"

#include <utility>

#include "vehicle/arm_steps.h"

namespace bh {

namespace {

// Ranges entered high-to-low are swapped in place, so they stay fixed from then on.
void normaliseRange(float& lo, float& hi) {
    // Limits of 40 and -10 become -10 and 40. Without the swap inRange would fail for every angle
    // and the joint could not move.
    if (lo > hi) std::swap(lo, hi);
}

bool inRange(float v, float lo, float hi) { return lo <= v && v <= hi; }

}  // namespace

// The three joints are used without a test for empty, so the scene must set them. Angles and sound
// source set in the scene are replaced here.
void FrontArrow::onStart() {
    armRot = arm->transform().localEuler();
    plateRot = plate->transform().localEuler();
    DetRot = Det->transform().localEuler();
    audioF = object().getComponent<AudioSource>();
}

// A step whose result would leave its range is not taken at all (no partial step), so a joint
// may stop up to one step short of a limit.
void FrontArrow::onUpdate() {
    const float dt = engine().deltaTime();
    const float s = armSpeed * dt;
    const float p = plateSpeed * dt;

    normaliseRange(minArmAngle, maxArmAngle);
    normaliseRange(minPlateAngle, maxPlateAngle);
    normaliseRange(minDetAngle, maxDetAngle);

    // The plate and the linkage counter-rotate with the arm, whatever the plate's own range.
    if (axisExactly("Lifter", -1) && inRange(armRot.x + s, minArmAngle, maxArmAngle)) {
        // With armSpeed 20 and a frame of 0.02 s the step is 0.4 degrees. An arm at 44.8 with a
        // limit of 45 would reach 45.2, so it stays at 44.8, and the plate and linkage stay with
        // it.
        armRot.x += s;
        plateRot.x -= s;
        DetRot.x -= s;
        setHydraulicPitch(audioF, kHydraulicMovingPitch);
    } else if (axisExactly("Lifter", 1) && inRange(armRot.x - s, minArmAngle, maxArmAngle)) {
        armRot.x -= s;
        plateRot.x += s;
        DetRot.x += s;
        setHydraulicPitch(audioF, kHydraulicMovingPitch);
    }

    // Tested after the arm step, so plateRot already holds this frame's counter-rotation. If that
    // has carried the plate beyond its range, a step counts only when its result lies inside
    // again.
    if (axisExactly("Bucket", -1) && inRange(plateRot.x + p, minPlateAngle, maxPlateAngle)) {
        plateRot.x += p;
        setHydraulicPitch(audioF, kHydraulicMovingPitch);
    } else if (axisExactly("Bucket", 1) && inRange(plateRot.x - p, minPlateAngle, maxPlateAngle)) {
        plateRot.x -= p;
        setHydraulicPitch(audioF, kHydraulicMovingPitch);
    }

    const Input& in = input();
    // Comes after the steps so that the rest pitch wins in the frame of the release. A joint
    // stopped at its limit does not lower the pitch by itself.
    if (in.released(KeyFOR1) || in.released(KeyFOR2)) setHydraulicPitch(audioF, kHydraulicRestPitch);

    arm->transform().setLocalEuler(armRot);
    plate->transform().setLocalEuler(plateRot);
    Det->transform().setLocalEuler(DetRot);
}

void FrontArrow::onAfterUpdate() {
    alignCylinder(Pis1T, Pis2T);
    alignCylinder(Pis1J, Pis2J);
    alignCylinder(Pis1H, Pis2H);
    alignCylinder(Pis1K, Pis2K);
    alignCylinder(Pis1C, Pis2C);
}

void FrontArrow::describe(TypeBuilder<FrontArrow>& t) {
    t.field("KeyFOR1", &FrontArrow::KeyFOR1);
    t.field("KeyAB1", &FrontArrow::KeyAB1);
    t.field("KeyFOR2", &FrontArrow::KeyFOR2);
    t.field("KeyAB2", &FrontArrow::KeyAB2);
    t.field("Det", &FrontArrow::Det);
    t.field("arm", &FrontArrow::arm);
    t.field("plate", &FrontArrow::plate);
    t.field("armRot", &FrontArrow::armRot);
    t.field("plateRot", &FrontArrow::plateRot);
    t.field("DetRot", &FrontArrow::DetRot);
    t.field("DetSpeed", &FrontArrow::DetSpeed);
    t.field("armSpeed", &FrontArrow::armSpeed);
    t.field("plateSpeed", &FrontArrow::plateSpeed);
    t.field("minArmAngle", &FrontArrow::minArmAngle);
    t.field("maxArmAngle", &FrontArrow::maxArmAngle);
    t.field("minDetAngle", &FrontArrow::minDetAngle);
    t.field("maxDetAngle", &FrontArrow::maxDetAngle);
    t.field("minPlateAngle", &FrontArrow::minPlateAngle);
    t.field("maxPlateAngle", &FrontArrow::maxPlateAngle);
    t.field("Pis1T", &FrontArrow::Pis1T);
    t.field("Pis2T", &FrontArrow::Pis2T);
    t.field("Pis1J", &FrontArrow::Pis1J);
    t.field("Pis2J", &FrontArrow::Pis2J);
    t.field("Pis1K", &FrontArrow::Pis1K);
    t.field("Pis2K", &FrontArrow::Pis2K);
    t.field("Pis1H", &FrontArrow::Pis1H);
    t.field("Pis2H", &FrontArrow::Pis2H);
    t.field("Pis1C", &FrontArrow::Pis1C);
    t.field("Pis2C", &FrontArrow::Pis2C);
    t.field("audioF", &FrontArrow::audioF);
}

}  // namespace bh
