// The physics components: they register with the world while enabled and hold the values the
// world reads and writes each step.
#include <algorithm>

#include "platform/engine/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/vehicle_physics.h"

namespace bh {

// Walks from the volume's own object towards the root, so the nearest active body wins. A disabled
// body is passed over and the search goes on above it; null means no active body was found.
RigidBody* Volume::attachedBody() const {
    for (SceneObject* o = &object(); o; o = o->parent())
        for (RigidBody* b : o->getComponents<RigidBody>())
            if (b->activeAndEnabled()) return b;
    return nullptr;
}

float sphereCast(const Vec3& from, const Vec3& to, float radius, const SceneObject* skip) {
    return engine().service<PhysicsWorld>().sphereCast(from, to, radius, skip);
}

void Volume::onEnable() { engine().service<PhysicsWorld>().add(*this); }

// The world forgets this volume's overlap and contact pairs at once, so no onTriggerExit follows
// for them.
void Volume::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
}

// A link still set means the volume was destroyed without remove(). Raising the count makes the
// next syncVolumes walk every record and drop the one whose volume is gone.
Volume::~Volume() {
    if (link_.world) ++PhysicsLostComponents::count;
}

void BoxVolume::describe(TypeBuilder<BoxVolume>& t) {
    describeBase(t);
    t.field("size", &BoxVolume::size).range(0, 1e4);
}

void SphereVolume::describe(TypeBuilder<SphereVolume>& t) {
    describeBase(t);
    t.field("radius", &SphereVolume::radius).range(0, 1e4);
}

void CapsuleVolume::describe(TypeBuilder<CapsuleVolume>& t) {
    describeBase(t);
    t.field("radius", &CapsuleVolume::radius).range(0, 1e4);
    // Full height with both round ends: at scale 1, radius 0.5 and height 2 leave a straight part
    // of 1, and a height of 1 or less gives a sphere.
    t.field("height", &CapsuleVolume::height).range(0, 1e4);
}

void MeshVolume::describe(TypeBuilder<MeshVolume>& t) { describeBase(t); }

// Only stores the request; applyBodyInputs hands it to the solver at the next step, zeroed on
// frozen axes, or discards it for a kinematic body.
void RigidBody::setVelocity(const Vec3& v) {
    velocity_ = v;
    velocitySet_ = true;
    asked();
}

void RigidBody::setAngularVelocity(const Vec3& w) {
    angularVelocity_ = w;
    angularSet_ = true;
    asked();
}

// Needs link_.world, which is set from add() until remove(). Going on the live list matters
// because a resting body off it is not visited by applyBodyInputs.
void RigidBody::tellWorld() { link_.world->asked(*this); }

// An impulse of 10 on mass 2 adds 5 to the velocity. Calls before one step add up, since velocity_
// changes immediately; the floor matches syncBodies and avoids dividing by zero.
void RigidBody::addImpulse(const Vec3& impulse) { setVelocity(velocity_ + impulse / std::max(mass.value(), 0.001f)); }

void RigidBody::onEnable() { engine().service<PhysicsWorld>().add(*this); }

void RigidBody::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
}

RigidBody::~RigidBody() {
    if (link_.world) ++PhysicsLostComponents::count;
}

void RigidBody::describe(TypeBuilder<RigidBody>& t) {
    t.field("mass", &RigidBody::mass).range(0, 1e7);
    t.field("isKinematic", &RigidBody::isKinematic);
    t.field("useGravity", &RigidBody::useGravity);
    t.field("drag", &RigidBody::drag).range(0, 1e4);
    t.field("angularDrag", &RigidBody::angularDrag).range(0, 1e4);
    t.field("constraints", &RigidBody::constraints);
    t.field("centerOfMass", &RigidBody::centerOfMass);
    // Goes through setVelocity, because a bare write to velocity_ would be overwritten by
    // writeBack without reaching the solver.
    t.property<Vec3>(
        "velocity", [](const RigidBody& b) { return b.velocity(); }, [](RigidBody& b, Vec3 v) { b.setVelocity(v); });
}

void WheelVolume::onEnable() { engine().service<PhysicsWorld>().add(*this); }

void WheelVolume::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
    // readWheels no longer reaches a removed wheel, so its last readings would otherwise stay.
    grounded_ = false;
    rpm_ = 0;
}

void WheelVolume::describe(TypeBuilder<WheelVolume>& t) {
    t.field("radius", &WheelVolume::radius).range(0, 100);
    t.field("suspensionDistance", &WheelVolume::suspensionDistance).range(0, 100);
    t.field("suspensionStiffness", &WheelVolume::suspensionStiffness).range(0, 1e7);
    t.field("suspensionDamping", &WheelVolume::suspensionDamping).range(0, 1e7);
    t.field("friction", &WheelVolume::friction).range(0, 100);
    t.field("steerAngle", &WheelVolume::steerAngle).range(-90, 90);
    t.field("motorTorque", &WheelVolume::motorTorque).range(-1e7, 1e7);
    // Weighed against the motor in syncWheels: torque 100 with brake 30 drives with 70, while a
    // brake of 100 or more leaves no drive.
    t.field("brakeTorque", &WheelVolume::brakeTorque).range(0, 1e7);
}

void CharacterMover::onEnable() { engine().service<PhysicsWorld>().add(*this); }

void CharacterMover::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
    grounded_ = false;
    // Keeps a move requested before disabling from being carried out after the mover is enabled
    // again.
    pending_ = Vec3(0, 0, 0);
}

void CharacterMover::describe(TypeBuilder<CharacterMover>& t) {
    t.field("radius", &CharacterMover::radius).range(0, 1e4);
    // syncMovers raises this to at least twice the radius: radius 0.5 with height 0.6 becomes 1.
    t.field("height", &CharacterMover::height).range(0, 1e4);
    t.field("stepHeight", &CharacterMover::stepHeight).range(0, 1e4);
    t.field("slopeLimit", &CharacterMover::slopeLimit).range(0, 90);
}

void registerPhysicsTypes(Registry& r) {
    // One bit per axis, so combinations are sums: 1+2+4 is 7, 8+16+32 is 56, and both make 63, the
    // mask syncBodies applies.
    r.enumeration<Freeze>({{"None", 0},
                           {"PositionX", 1},
                           {"PositionY", 2},
                           {"PositionZ", 4},
                           {"RotationX", 8},
                           {"RotationY", 16},
                           {"RotationZ", 32},
                           {"Position", 7},
                           {"Rotation", 56},
                           {"All", 63}});
    // An object may carry several volumes (a compound shape).
    r.component<BoxVolume>("BoxVolume").allowsMany = true;
    r.component<SphereVolume>("SphereVolume").allowsMany = true;
    r.component<CapsuleVolume>("CapsuleVolume").allowsMany = true;
    r.component<MeshVolume>("MeshVolume").allowsMany = true;
    r.component<RigidBody>("RigidBody");
    r.component<WheelVolume>("WheelVolume");
    r.component<CharacterMover>("CharacterMover");
    registerVehiclePhysicsTypes(r);
}

}  // namespace bh
