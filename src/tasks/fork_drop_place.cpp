/*
 * Swaps the load shown on the forks for the one at the drop place, once. A trigger entry that
 * passes the guards hides the carried child and the place's own look, then glides Placed in,
 * switches on Next if it is set and, at the last place, starts the delayed level end. isPlaced
 * latches on the first success, and no code here clears it.
 */
#include "tasks/fork_drop_place.h"

#include "platform/tween.h"

namespace bh {

void ForkDropPlace::checkSetup(SetupProblems& p) const {
    p.require(Placed, "Placed");
    p.part<BoxVolume>(&object(), "the drop place", "BoxVolume");
    // onTriggerEnter casts this to size_t, where -1 would turn into a huge index.
    if (lifterChild < 0) p.add("lifterChild is negative");
    if (!isLast) p.require(Next, "Next");
}

void ForkDropPlace::onTriggerEnter(Volume& other) {
    // ready() comes last, so other volumes passing through cannot use up its single log line.
    if (isPlaced || !tagged(other, "Lifter") || !ready()) return;
    // Only forks that carry the item set it down; empty forks pass through.
    SceneObject* carried = other.object().child(static_cast<size_t>(lifterChild));
    if (!carried || !carried->activeFlag()) return;
    isPlaced = true;
    carried->setActive(false);
    if (auto* box = object().getComponent<BoxVolume>()) box->setEnabled(false);
    // Must come before Placed and Next are switched on: if either is a child of this object, it
    // would otherwise end up hidden.
    for (size_t i = 0; i < object().childCount(); ++i) object().child(i)->setActive(false);
    // The item settles from a little above its place.
    SceneObject& placed = *Placed;
    const Vec3 at = placed.transform().localPosition();
    placed.transform().setLocalPosition(at + Vec3(0, 1.2f, 0));
    placed.setActive(true);
    tweens::moveLocal(placed, at, 1);
    if (Next) Next->setActive(true);
    if (isLast) startRoutine(CompleteLevel());
}

Routine ForkDropPlace::CompleteLevel() {
    co_await wait(completeDelay);
    completeLevel();
}

void ForkDropPlace::describe(TypeBuilder<ForkDropPlace>& t) {
    t.field("lifterChild", &ForkDropPlace::lifterChild).range(0, 64);
    t.field("Placed", &ForkDropPlace::Placed);
    t.field("Next", &ForkDropPlace::Next);
    t.field("isLast", &ForkDropPlace::isLast);
    t.field("completeDelay", &ForkDropPlace::completeDelay).range(0, 60);
    t.field("isPlaced", &ForkDropPlace::isPlaced);
}

}  // namespace bh
