/*
 * Tilts one part about a single axis while a key is held and raises the pitch of the rear arm's
 * shared sound. The angles live in myRotation: read from the scene in onStart, changed by tilt and
 * written back to the transform. The cylinder is aligned after the update, once the new tilt is in
 * place.
 */
#include "vehicle/ticks.h"

#include "vehicle/arm_steps.h"

namespace bh {

void Ticks::tilt(float delta) {
    // The sign of delta gives the direction; the axis enum's number selects the Euler component.
    rotaryStep(myRotation, static_cast<int>(myRotAxis), delta, minValue, maxValue);
    target_Ticks->transform().setLocalEuler(myRotation);
}

void Ticks::Ticksup() { tilt(speed * engine().deltaTime()); }
void Ticks::Ticksdowen() { tilt(-speed * engine().deltaTime()); }

void Ticks::onStart() { myRotation = target_Ticks->transform().localEuler(); }

// Only the release of KeyBAK puts the pitch back; releasing KeyAB leaves it raised.
void Ticks::onUpdate() {
    const Input& in = input();
    if (in.held(KeyAB)) {
        Ticksup();
        setHydraulicPitch(soundR->audioF, kHydraulicMovingPitch);
    } else if (in.released(KeyBAK)) {
        setHydraulicPitch(soundR->audioF, kHydraulicRestPitch);
    }
    // Checked apart from KeyAB: with both held, the part tilts up and then down in the same frame.
    if (in.held(KeyBAK)) {
        Ticksdowen();
        setHydraulicPitch(soundR->audioF, kHydraulicMovingPitch);
    } else if (in.released(KeyBAK)) {
        setHydraulicPitch(soundR->audioF, kHydraulicRestPitch);
    }
}

void Ticks::onAfterUpdate() { alignCylinder(Piston1A, Piston2A); }

void Ticks::describe(TypeBuilder<Ticks>& t) {
    // The numbers must match the enumerators, since tilt casts them to an index.
    Registry::get().enumeration<RotAxis>({{"XAxis", 0}, {"YAxis", 1}, {"ZAxis", 2}});
    t.field("Piston1A", &Ticks::Piston1A);
    t.field("Piston2A", &Ticks::Piston2A);
    t.field("KeyAB", &Ticks::KeyAB);
    t.field("KeyBAK", &Ticks::KeyBAK);
    t.field("speed", &Ticks::speed);
    t.field("minValue", &Ticks::minValue);
    t.field("maxValue", &Ticks::maxValue);
    t.field("myRotation", &Ticks::myRotation);
    t.field("target_Ticks", &Ticks::target_Ticks);
    t.field("myRotAxis", &Ticks::myRotAxis);
    t.field("soundR", &Ticks::soundR);
    t.op("Ticksup", &Ticks::Ticksup);
    t.op("Ticksdowen", &Ticks::Ticksdowen);
}

}  // namespace bh
