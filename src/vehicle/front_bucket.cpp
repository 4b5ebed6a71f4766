/*
 * Tilts one part while a key is held, keeping the angles in myRotation and writing them to the
 * target after each step. onStart must fill myRotation first, or the first step would start from
 * the wrong pose. The sound belongs to another component, reached through soundT.
 */
#include "vehicle/front_bucket.h"

#include "vehicle/arm_steps.h"

namespace bh {

void FrontBucket::tilt(float delta) {
    rotaryStep(myRotation, static_cast<int>(myRotAxis), delta, minValue, maxValue);
    target->transform().setLocalEuler(myRotation);
}

void FrontBucket::Frontbucketfor() { tilt(speed * engine().deltaTime()); }
void FrontBucket::Frontbucketrea() { tilt(-speed * engine().deltaTime()); }

void FrontBucket::onStart() { myRotation = target->transform().localEuler(); }

// Only the release of KeyBAK puts the pitch back; releasing KeyAB leaves it raised.
void FrontBucket::onUpdate() {
    const Input& in = input();
    if (in.held(KeyAB)) {
        Frontbucketfor();
        setHydraulicPitch(soundT->audioF, kHydraulicMovingPitch);
    }
    // Not an else of the first key: with both held, both steps run in this order within one frame.
    if (in.held(KeyBAK)) {
        Frontbucketrea();
        setHydraulicPitch(soundT->audioF, kHydraulicMovingPitch);
    } else if (in.released(KeyBAK)) {
        // If KeyAB is still held, this overrides the raised pitch for one frame, and the next
        // frame raises it again.
        setHydraulicPitch(soundT->audioF, kHydraulicRestPitch);
    }
}

void FrontBucket::onAfterUpdate() { alignCylinder(Pis1T, Pis2T); }

void FrontBucket::describe(TypeBuilder<FrontBucket>& t) {
    // These numbers repeat the values of RotAxis in the header, so the two must change together.
    Registry::get().enumeration<RotAxis>({{"XAxis", 0}, {"YAxis", 1}, {"ZAxis", 2}});
    t.field("Pis1T", &FrontBucket::Pis1T);
    t.field("Pis2T", &FrontBucket::Pis2T);
    t.field("KeyAB", &FrontBucket::KeyAB);
    t.field("KeyBAK", &FrontBucket::KeyBAK);
    t.field("speed", &FrontBucket::speed);
    t.field("minValue", &FrontBucket::minValue);
    t.field("maxValue", &FrontBucket::maxValue);
    t.field("myRotation", &FrontBucket::myRotation);
    t.field("target", &FrontBucket::target);
    t.field("myRotAxis", &FrontBucket::myRotAxis);
    t.field("soundT", &FrontBucket::soundT);
    t.op("Frontbucketfor", &FrontBucket::Frontbucketfor);
    t.op("Frontbucketrea", &FrontBucket::Frontbucketrea);
}

}  // namespace bh
