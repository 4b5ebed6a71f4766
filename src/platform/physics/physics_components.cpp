// The physics components: they register with the world while enabled and hold the values the
// world reads and writes each step.
#include <algorithm>

#include "platform/engine/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/vehicle_physics.h"

namespace bh {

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

void Volume::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
}

void BoxVolume::describe(TypeBuilder<BoxVolume>& t) {
    describeBase(t);
    t.field("size", &BoxVolume::size);
}

void SphereVolume::describe(TypeBuilder<SphereVolume>& t) {
    describeBase(t);
    t.field("radius", &SphereVolume::radius);
}

void CapsuleVolume::describe(TypeBuilder<CapsuleVolume>& t) {
    describeBase(t);
    t.field("radius", &CapsuleVolume::radius);
    t.field("height", &CapsuleVolume::height);
}

void MeshVolume::describe(TypeBuilder<MeshVolume>& t) { describeBase(t); }

void RigidBody::setVelocity(const Vec3& v) {
    velocity_ = v;
    velocitySet_ = true;
}

void RigidBody::setAngularVelocity(const Vec3& w) {
    angularVelocity_ = w;
    angularSet_ = true;
}

void RigidBody::addImpulse(const Vec3& impulse) { setVelocity(velocity_ + impulse / std::max(mass, 0.001f)); }

void RigidBody::onEnable() { engine().service<PhysicsWorld>().add(*this); }

void RigidBody::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
}

void RigidBody::describe(TypeBuilder<RigidBody>& t) {
    t.field("mass", &RigidBody::mass);
    t.field("isKinematic", &RigidBody::isKinematic);
    t.field("useGravity", &RigidBody::useGravity);
    t.field("drag", &RigidBody::drag);
    t.field("angularDrag", &RigidBody::angularDrag);
    t.field("constraints", &RigidBody::constraints);
    t.field("centerOfMass", &RigidBody::centerOfMass);
    t.property<Vec3>(
        "velocity", [](const RigidBody& b) { return b.velocity(); }, [](RigidBody& b, Vec3 v) { b.setVelocity(v); });
}

void WheelVolume::onEnable() { engine().service<PhysicsWorld>().add(*this); }

void WheelVolume::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
    grounded_ = false;
    rpm_ = 0;
}

void WheelVolume::describe(TypeBuilder<WheelVolume>& t) {
    t.field("radius", &WheelVolume::radius);
    t.field("suspensionDistance", &WheelVolume::suspensionDistance);
    t.field("suspensionStiffness", &WheelVolume::suspensionStiffness);
    t.field("suspensionDamping", &WheelVolume::suspensionDamping);
    t.field("friction", &WheelVolume::friction);
    t.field("steerAngle", &WheelVolume::steerAngle);
    t.field("motorTorque", &WheelVolume::motorTorque);
    t.field("brakeTorque", &WheelVolume::brakeTorque);
}

void CharacterMover::onEnable() { engine().service<PhysicsWorld>().add(*this); }

void CharacterMover::onDisable() {
    if (Engine::exists()) engine().service<PhysicsWorld>().remove(*this);
    grounded_ = false;
    pending_ = Vec3(0, 0, 0);
}

void CharacterMover::describe(TypeBuilder<CharacterMover>& t) {
    t.field("radius", &CharacterMover::radius);
    t.field("height", &CharacterMover::height);
    t.field("stepHeight", &CharacterMover::stepHeight);
    t.field("slopeLimit", &CharacterMover::slopeLimit);
}

void registerPhysicsTypes(Registry& r) {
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
    r.component<BoxVolume>("BoxVolume");
    r.component<SphereVolume>("SphereVolume");
    r.component<CapsuleVolume>("CapsuleVolume");
    r.component<MeshVolume>("MeshVolume");
    r.component<RigidBody>("RigidBody");
    r.component<WheelVolume>("WheelVolume");
    r.component<CharacterMover>("CharacterMover");
    registerVehiclePhysicsTypes(r);
}

}  // namespace bh
