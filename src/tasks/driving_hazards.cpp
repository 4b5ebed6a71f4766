/*
 * Handles what a vehicle or loose object meets on its way: contacts are filtered by tag or name,
 * then end the level at once or through a timed routine, stop the vehicle, or switch physics on or
 * off for a stone or loose object. Most classes work alone and keep their progress in a flag, a
 * counter or by switching an object off. The wood cutter has no contacts: a button starts a chain
 * of tweens, a repeating gauge update and a separate wait that completes the level.
 */
#include "tasks/driving_hazards.h"

#include <algorithm>

#include "platform/tween.h"
#include "platform/vehicle_physics.h"
#include "vehicle/controls_panel.h"

namespace bh {

// ---- ParkingPoint ----

void ParkingPoint::checkSetup(SetupProblems& p) const {
    p.require(Camera_Rotation, "Camera_Rotation");
    // onTriggerEnter uses the body without a null test. It may sit on a parent, since this
    // component belongs on one of the vehicle's volumes.
    if (!object().findComponentAbove<RigidBody>()) p.add("the vehicle has no RigidBody at or above it");
}

void ParkingPoint::onCreate() {
    // The camera starts hidden; parking turns it on.
    if (ready()) Camera_Rotation->setActive(false);
}

void ParkingPoint::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Finish") || !ready()) return;
    // The finish is switched off so that it cannot park the vehicle a second time.
    other.object().setActive(false);
    // The vehicle stops where it is and no force moves it any more.
    object().findComponentAbove<RigidBody>()->isKinematic = true;
    Camera_Rotation->setActive(true);
    startRoutine(LevelComplete());
}

void ParkingPoint::onCollisionEnter(const Collision& c) {
    if (!c.other || !tagged(*c.other, "Hurdel") || !ready()) return;
    // The animation is only decoration: without a player the problem is logged and the level still
    // fails.
    if (auto* anim = c.other->object().getComponent<AnimationPlayer>()) anim->setEnabled(true);
    else logLine("The hurdle " + c.other->object().path() + " has no AnimationPlayer to play");
    startRoutine(LevelFailed());
}

Routine ParkingPoint::LevelComplete() {
    co_await wait(5);
    completeLevel();
}

Routine ParkingPoint::LevelFailed() {
    co_await wait(5);
    failLevel();
}

void ParkingPoint::describe(TypeBuilder<ParkingPoint>& t) { t.field("Camera_Rotation", &ParkingPoint::Camera_Rotation); }

// ---- MapAreaMechanism ----

void MapAreaMechanism::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Tractor") || !ready()) return;
    SceneObject& tractor = other.object();
    TaskManager* tasks = tractor.getComponent<TaskManager>();
    if (!tasks || !tasks->controlPanel) return void(refuse("the tractor has no TaskManager with a control panel"));
    // Climbs three parents in all, testing each level, because the controller sits above the
    // volume that carries the tag and the TaskManager.
    SceneObject* top = tractor.parent() ? tractor.parent()->parent() : nullptr;
    top = top ? top->parent() : nullptr;
    VehicleController* drive = top ? top->getComponent<VehicleController>() : nullptr;
    if (!drive) return void(refuse("the tractor has no VehicleController three levels up"));
    // Everything needed has been found by now, so a refusal above leaves the tractor driving and
    // the area active.
    tasks->controlPanel->OpenClosePanel(1);
    drive->speed = 0;
    drive->brakeTorque = 100000;
    // Switching itself off is what makes the area act once.
    object().setActive(false);
}

void MapAreaMechanism::describe(TypeBuilder<MapAreaMechanism>&) {}

// ---- waterMechanism ----

void waterMechanism::onTriggerEnter(Volume& other) {
    if (tagged(other, "Tractor")) failLevel();
}

void waterMechanism::describe(TypeBuilder<waterMechanism>&) {}

// ---- StoneFall ----

void StoneFall::onCollisionEnter(const Collision& c) {
    // Stones are recognised by the exact object name, not by a tag.
    if (!c.other || c.other->object().name() != "Stone") return;
    // With its shape off, a stone that has hit cannot bounce and be counted again.
    if (auto* shape = c.other->object().getComponent<MeshVolume>()) shape->setEnabled(false);
    else logLine("The stone " + c.other->object().path() + " has no MeshVolume to switch off");
    // Tests for exactly 2, so a third stone does not start a second completion. count is also a
    // registered field: starting from 1, a single stone is enough.
    if (++count == 2) startRoutine(CompleteMyLevel());
}

Routine StoneFall::CompleteMyLevel() {
    co_await wait(2);
    completeLevel();
}

void StoneFall::describe(TypeBuilder<StoneFall>& t) { t.field("count", &StoneFall::count).range(0, 1e6); }

// ---- DestroyComponent ----

void DestroyComponent::onCollisionEnter(const Collision& c) {
    if (!c.other || !tagged(*c.other, "Terrain")) return;
    // Switched off at once so that the rest of this frame's steps leave it where it lies.
    if (auto* box = object().getComponent<BoxVolume>()) {
        box->setEnabled(false);
        engine().destroy(*box);
    }
    // The body goes along with the box, since left active it would have no box to rest on. Each is
    // optional and handled separately.
    if (auto* body = object().getComponent<RigidBody>()) {
        body->setEnabled(false);
        engine().destroy(*body);
    }
}

void DestroyComponent::describe(TypeBuilder<DestroyComponent>&) {}

// ---- FallWhenPushed ----

void FallWhenPushed::checkSetup(SetupProblems& p) const { p.part<RigidBody>(&object(), "the stone", "RigidBody"); }

// Compares whole tags; with an empty list only Release() lets the stone fall.
bool FallWhenPushed::pusher(const Volume& v) const {
    return std::find(pushTags.begin(), pushTags.end(), v.object().tag()) != pushTags.end();
}

void FallWhenPushed::Release() { fall(transform().forward()); }

void FallWhenPushed::onTriggerEnter(Volume& other) {
    // The direction runs from the pusher to the stone, so the stone moves away from it.
    if (pusher(other)) fall(transform().position() - other.object().transform().position());
}

void FallWhenPushed::onCollisionEnter(const Collision& c) {
    if (c.other && pusher(*c.other)) fall(transform().position() - c.other->object().transform().position());
}

void FallWhenPushed::fall(const Vec3& direction) {
    // The first push wins; later contacts and further calls of Release() change nothing.
    if (released_ || !ready()) return;
    released_ = true;
    // The height difference is dropped so that a pusher above or below does not change the speed.
    // A purely vertical direction such as (0, -2, 0) has no length left and falls back to +Z.
    Vec3 flat(direction.x, 0, direction.z);
    const float len = glm::length(flat);
    flat = len > 1e-4f ? flat / len : Vec3(0, 0, 1);
    RigidBody* body = object().getComponent<RigidBody>();
    // Freed before it gets its velocity, so the push goes to a body that can already move.
    body->isKinematic = false;
    body->setVelocity(flat * pushSpeed);
}

void FallWhenPushed::describe(TypeBuilder<FallWhenPushed>& t) {
    t.field("pushTags", &FallWhenPushed::pushTags);
    t.field("pushSpeed", &FallWhenPushed::pushSpeed).range(0, 1000);
    t.op("Release", &FallWhenPushed::Release);
}

// ---- WoodCutter ----

namespace {
const Vec3 kCutterForward(-0.0004100525f, 0.0332502f, -0.0956f);
const Vec3 kBladeDown(0.001196633f, 0.0088f, -0.0009198475f);
const Vec3 kCutterBack(-0.0004100525f, 0.0332502f, 0.0992f);
}  // namespace

void WoodCutter::checkSetup(SetupProblems& p) const {
    p.require(Cutter, "Cutter");
    // The blade is child(0) of the cutter, and the second tween uses it without a test.
    p.children(Cutter.get(), 1, "Cutter");
    p.require(Dust, "Dust");
    p.require(woodenBlock, "woodenBlock");
    p.require(MachineTree, "MachineTree");
    p.require(WCamera, "WCamera");
    p.require(player, "player");
    p.require(playerControlls, "playerControlls");
    p.require(cutterButton, "cutterButton");
    p.part<Image>(cutterButton.get(), "cutterButton", "Image");
}

void WoodCutter::onCreate() {
    if (!ready()) return;
    // The vehicle and its controls make way for the cutter button.
    player->setActive(false);
    playerControlls->setActive(false);
    cutterButton->setActive(true);
}

void WoodCutter::Cut() {
    if (!ready()) return;
    startRoutine(CompleteMyLevel());
    // The first step is taken at the press, so the button reacts without waiting for the first
    // interval.
    Progress();
    callRepeating(0.25, 0.25, [this] { Progress(); });
}

// Each call takes 0.01 off the fill. A full button needs about 100 calls: one at the press and 99
// at intervals of 0.25, so it empties after about 24.75, shortly before completion at 25.5. Later
// calls are held at 0.
void WoodCutter::Progress() {
    if (!cutterButton) return;
    if (Image* fill = cutterButton->getComponent<Image>())
        fill->fillAmount = std::clamp(fill->fillAmount - 0.01f, 0.0f, 1.0f);
}

Routine WoodCutter::CompleteMyLevel() {
    WCamera->setActive(true);
    co_await wait(0.5);
    if (!ready()) co_return;
    Dust->setActive(true);
    MachineTree->setActive(true);
    // Each stage starts from the end of the one before: cutter across, blade down, cutter back.
    // Every callback checks ready() again because the scene may have changed during the tween.
    tweens::moveLocal(*Cutter, kCutterForward, 10).onComplete([this] {
        if (!ready()) return;
        tweens::moveLocal(*Cutter->child(0), kBladeDown, 1).onComplete([this] {
            if (!ready()) return;
            tweens::moveLocal(*Cutter, kCutterBack, 10).onComplete([this] {
                if (!ready()) return;
                Dust->setActive(false);
                MachineTree->setActive(false);
                woodenBlock->setActive(true);
            }, this);
        }, this);
    }, this);
    // This wait runs beside the tweens and is not tied to them. They take 10 + 1 + 10 = 21, which
    // leaves 4 to show the finished block; longer tweens would need a longer wait.
    co_await wait(25);
    completeLevel();
}

void WoodCutter::describe(TypeBuilder<WoodCutter>& t) {
    t.field("Cutter", &WoodCutter::Cutter);
    t.field("Dust", &WoodCutter::Dust);
    t.field("woodenBlock", &WoodCutter::woodenBlock);
    t.field("MachineTree", &WoodCutter::MachineTree);
    t.field("WCamera", &WoodCutter::WCamera);
    t.field("player", &WoodCutter::player);
    t.field("playerControlls", &WoodCutter::playerControlls);
    t.field("cutterButton", &WoodCutter::cutterButton);
    t.op("Cut", &WoodCutter::Cut);
}

}  // namespace bh
