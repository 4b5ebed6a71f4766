/*
 * Runs the carrying tasks from volume events: a handler checks the tag of what entered, then
 * switches objects on and off, moves or holds them. Where a task ends the level, the handler
 * starts a routine that waits and then calls completeLevel. checkSetup names what an object needs,
 * and the handlers outside PillarDetection ask ready() before they act. Two classes share the
 * vehicle's state: PickupTreeScript freezes its body and LoadOntoForks::Pick releases it.
 */
#include "tasks/carry_place.h"

#include "platform/tween.h"

namespace bh {

namespace {

/// Holds the body still (no move and no turn on any axis) or lets it go. A vehicle frozen on a spot
/// also loses its speed, so it stays where it was set instead of drifting on from its motion.
void freeze(RigidBody& body, Freeze how) {
    body.constraints = how;
    // Letting go with Freeze::None leaves the speeds as they are.
    if (how == Freeze::All) {
        body.setVelocity(Vec3(0, 0, 0));
        body.setAngularVelocity(Vec3(0, 0, 0));
    }
}

}  // namespace

// ---- ForkItem (Plank_Trigger, Fence_Detector, Bridge_detector, bridge_name_plate) ----

void ForkItem::checkSetup(SetupProblems& p) const {
    p.require(DropPlace, "DropPlace");
    p.require(Arrow, "Arrow");
}

// `Picked` makes this a one-time exchange. The lifter's child is looked up before anything
// changes, so a refusal leaves the item lying there and a later entry can try again.
void ForkItem::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Lifter") || Picked || !ready()) return;
    SceneObject* carried = other.object().child(liftedChild());
    if (!carried)
        return void(refuse("the forks have no child " + std::to_string(liftedChild()) + " to show the item on"));
    Picked = true;
    carried->setActive(true);
    DropPlace->setActive(true);
    Arrow->setActive(false);
    object().setActive(false);
}

// ---- TriggerComplete ----

void TriggerComplete::checkSetup(SetupProblems& p) const {
    p.require(currentObject, "currentObject");
    // onTriggerEnter uses child 0 directly, so its presence is asked for here.
    p.children(&object(), 1, "the spot");
}

void TriggerComplete::onCreate() {
    if (ready()) currentObject->setActive(true);
}

void TriggerComplete::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Player") || !ready()) return;
    // Looked up before the marker is hidden, so a refusal leaves the spot as it was.
    RigidBody* body = bodyOf(other);
    if (!body) return void(refuse("the \"Player\" volume has no rigid body"));
    object().child(0)->setActive(false);
    freeze(*body, Freeze::All);
    // The volume may sit below the vehicle's root: the body's object is what moves.
    Transform& vehicle = body->transform();
    vehicle.setPosition(transform().position());
    vehicle.setRotation(transform().rotation());
    startRoutine(LevelCompleteCall());
}

Routine TriggerComplete::LevelCompleteCall() {
    co_await wait(1);
    completeLevel();
}

void TriggerComplete::describe(TypeBuilder<TriggerComplete>& t) {
    t.field("currentObject", &TriggerComplete::currentObject);
}

// ---- HutDropPlace ----

void HutDropPlace::checkSetup(SetupProblems& p) const {
    p.require(PlaceObject, "PlaceObject");
    // The cameras are required only when they are used; onTriggerEnter touches them under the same
    // condition.
    if (useCamera) {
        p.require(TractorCam, "TractorCam");
        p.require(AnimCam, "AnimCam");
    }
    p.part<MeshRenderer>(&object(), "its object", "MeshRenderer");
    p.part<BoxVolume>(&object(), "its object", "BoxVolume");
}

void HutDropPlace::onTriggerEnter(Volume& other) {
    if (!tagged(other, "WoodBlock") || !ready()) return;
    if (useCamera) {
        TractorCam->setActive(false);
        AnimCam->setActive(true);
    }
    // Only the marker's mesh and volume go off. Its object stays active, as it is the one that
    // runs lvl_Complete for the next 4 s.
    object().getComponent<MeshRenderer>()->setEnabled(false);
    object().getComponent<BoxVolume>()->setEnabled(false);
    PlaceObject->setActive(true);
    other.object().setActive(false);
    startRoutine(lvl_Complete());
}

Routine HutDropPlace::lvl_Complete() {
    co_await wait(4);
    completeLevel();
}

void HutDropPlace::describe(TypeBuilder<HutDropPlace>& t) {
    t.field("PlaceObject", &HutDropPlace::PlaceObject);
    t.field("TractorCam", &HutDropPlace::TractorCam);
    t.field("AnimCam", &HutDropPlace::AnimCam);
    t.field("useCamera", &HutDropPlace::useCamera);
}

// ---- PickupTreeScript ----

void PickupTreeScript::checkSetup(SetupProblems& p) const { p.require(PickButton, "PickButton"); }

// The vehicle stays held until LoadOntoForks::Pick frees it. Without a body the handler stops
// early, so the button does not appear for a vehicle that is not held.
void PickupTreeScript::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Player") || !ready()) return;
    RigidBody* body = bodyOf(other);
    if (!body) return void(refuse("the \"Player\" volume has no rigid body"));
    freeze(*body, Freeze::All);
    PickButton->setActive(true);
}

void PickupTreeScript::describe(TypeBuilder<PickupTreeScript>& t) {
    t.field("PickButton", &PickupTreeScript::PickButton);
}

// ---- LoadOntoForks ----

void LoadOntoForks::checkSetup(SetupProblems& p) const {
    p.require(load, "load");
    p.require(button, "button");
    // Pick casts this to size_t, where -1 would turn into a huge index.
    if (lifterChild < 0) p.add("lifterChild is negative");
}

// Settles which object is the carried copy before it changes anything: `carried` if set, otherwise
// child `lifterChild` of the "Lifter". When neither exists, the load, the button and the hold on
// the vehicle stay as they were.
void LoadOntoForks::Pick() {
    if (!ready()) return;
    SceneObject* copy = carried.get();
    if (!copy) {
        SceneObject* forks = engine().findTagged("Lifter");
        copy = forks ? forks->child(static_cast<size_t>(lifterChild)) : nullptr;
        if (!copy) return void(refuse("no active \"Lifter\" with a child " + std::to_string(lifterChild)));
    }
    load->setActive(false);
    copy->setActive(true);
    // The pick spot held the vehicle still while the load went on.
    if (SceneObject* vehicle = engine().findTagged("Player"))
        if (RigidBody* body = vehicle->findComponentAbove<RigidBody>()) freeze(*body, Freeze::None);
    button->setActive(false);
    if (dropPlace) dropPlace->setActive(true);
}

void LoadOntoForks::describe(TypeBuilder<LoadOntoForks>& t) {
    t.field("load", &LoadOntoForks::load);
    t.field("carried", &LoadOntoForks::carried);
    t.field("lifterChild", &LoadOntoForks::lifterChild);
    t.field("dropPlace", &LoadOntoForks::dropPlace);
    t.field("button", &LoadOntoForks::button);
    t.op("Pick", &LoadOntoForks::Pick);
}

// ---- BlockDetection ----

void BlockDetection::checkSetup(SetupProblems& p) const {
    p.part<BoxVolume>(&object(), "the block", "BoxVolume");
    p.children(&object(), 1, "the block");
}

// Works in two stages told apart by `isPicked`: the forks take the block, then the truck point
// receives it. A truck point met before the forks does nothing.
void BlockDetection::onTriggerEnter(Volume& other) {
    const bool lifter = tagged(other, "Lifter");
    const bool truck = tagged(other, "TruckPoint");
    if ((!lifter && !truck) || !ready()) return;
    if (lifter && !isPicked) {
        isPicked = true;
        object().child(0)->setActive(false);
        // The new parent must be set before the tweens start, because Lposition and Lrotation are
        // relative to it.
        object().setParent(&other.object(), true);
        tweens::moveLocal(object(), Lposition, 1);
        tweens::rotateLocal(object(), Lrotation, 1);
    }
    if (truck && isPicked) {
        SceneObject& point = other.object();
        auto* pointVolume = point.getComponent<BoxVolume>();
        auto* pointLook = point.getComponent<MeshRenderer>();
        // Both parts are checked before any change, so a refused block stays on the forks.
        if (!pointVolume || !pointLook) return void(refuse("the truck point has no BoxVolume or no MeshRenderer"));
        // `isPicked` stays true after delivery, so the stage test alone would admit a second run;
        // the volumes of the point and of the block are switched off instead.
        pointVolume->setEnabled(false);
        pointLook->setEnabled(false);
        object().getComponent<BoxVolume>()->setEnabled(false);
        object().setParent(&point, true);
        tweens::moveLocal(object(), Tposition, 1);
        tweens::rotateLocal(object(), Trotation, 1);
        startRoutine(NextTask());
    }
}

Routine BlockDetection::NextTask() {
    co_await wait(3);
    completeLevel();
}

void BlockDetection::describe(TypeBuilder<BlockDetection>& t) {
    t.field("Lposition", &BlockDetection::Lposition);
    t.field("Lrotation", &BlockDetection::Lrotation);
    t.field("Tposition", &BlockDetection::Tposition);
    t.field("Trotation", &BlockDetection::Trotation);
    t.field("isPicked", &BlockDetection::isPicked);
}

// ---- PillarDetection ----

void PillarDetection::onTriggerEnter(Volume& other) {
    if (tagged(other, "Pillar")) fix(other.object());
}

// Pillars are accepted through solid contact as well as through a trigger volume. `other` can be
// null and is tested first.
void PillarDetection::onCollisionEnter(const Collision& c) {
    if (c.other && tagged(*c.other, "Pillar")) fix(c.other->object());
}

void PillarDetection::fix(SceneObject& pillar) {
    if (pillar.childCount() < 1) return void(refuse("the pillar " + pillar.path() + " has no child 0"));
    // From now on only the tween moves it: the body stops at once and is removed at the frame's end.
    if (RigidBody* body = pillar.getComponent<RigidBody>()) {
        body->setEnabled(false);
        engine().destroy(*body);
    }
    pillar.child(0)->setActive(false);
    // The pillar keeps its parent, so local zero means that parent's origin: the parent marks
    // where the pillar ends up.
    tweens::moveLocal(pillar, Vec3(0, 0, 0), 1);
    tweens::rotateLocal(pillar, Vec3(0, 0, 0), 1);
    // Equality starts the routine once: with a total of 3, the third pillar starts it and a fourth
    // makes 4 and does not. A total of 0 is never met, as the count is at least 1 here.
    if (++count == totalCount) startRoutine(NextTask());
}

Routine PillarDetection::NextTask() {
    co_await wait(3);
    completeLevel();
}

void PillarDetection::describe(TypeBuilder<PillarDetection>& t) {
    t.field("totalCount", &PillarDetection::totalCount).range(0, 1e6);
    // `count` can be set from data: starting at 2 with a total of 3, one more pillar completes the
    // level.
    t.field("count", &PillarDetection::count).range(0, 1e6);
}

}  // namespace bh
