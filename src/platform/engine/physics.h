// Physics as scene components: volumes (the shapes that touch and overlap), rigid bodies (what
// moves under gravity, forces and contacts) and the collision record handed to the game.
//
// A volume belongs to the nearest enabled RigidBody at or above its object; all volumes of one body
// move with it as one shape, children included (a child moved by its transform, such as a tool on
// an arm, moves its part of the body's shape). Volumes without a body follow their object's
// transform each step. The world steps once per engine physics step (0.02 s, gravity -9.81 m/s² on
// Y), after the components' onPhysicsStep, and then delivers its events in a fixed order (exits,
// then entries, then collisions, each by the order in which the volumes were enabled):
// - onTriggerEnter / onTriggerExit for two volumes that start / stop overlapping when at least one is
//   a trigger, at least one belongs to a rigid body (moving or kinematic) and they do not belong to
//   the same body;
// - onCollisionEnter when two solid volumes start touching and at least one belongs to a moving
//   (non-kinematic) body.
// Each event goes to every enabled component of the volume's own object. Disabling a volume or
// deactivating its object ends its overlaps without exit calls.
//
// Wheels: WheelVolume components on objects at or below a moving rigid body make it a wheeled
// vehicle; each wheel casts its suspension down the body's -Y and drives along the body's +Z.
//
// Characters: a CharacterMover walks a standing capsule by request, sliding along solid volumes.
#pragma once

#include <cstdint>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace bh {

class RigidBody;

/// How far a sphere of `radius` metres gets on the way from `from` to `to` before it touches a solid
/// volume, as a share of the way (1: nothing in the way). Triggers, and the volumes of `skip` and of
/// everything below it, are passed through. The volumes stand where the last physics step left them.
float sphereCast(const Vec3& from, const Vec3& to, float radius, const SceneObject* skip = nullptr);

/// A shape that touches (solid) or overlaps (trigger) other volumes. Base of the shaped volumes.
class Volume : public Component {
public:
    /// true: only reports overlaps, pushes nothing.
    bool isTrigger = false;
    /// Offset of the shape's centre from the object's origin, in the object's own space (metres).
    Vec3 center{0, 0, 0};

    /// The rigid body this volume belongs to (nearest enabled one at or above), or nullptr.
    RigidBody* attachedBody() const;

    void onEnable() override;
    void onDisable() override;

protected:
    /// Declares the base fields on a shaped volume's type.
    template <class T>
    static void describeBase(TypeBuilder<T>& t) {
        t.template field<bool>("isTrigger", &T::isTrigger);
        t.template field<Vec3>("center", &T::center);
    }
};

/// A box of `size` metres (scaled by the object's scale).
class BoxVolume final : public Volume {
public:
    Vec3 size{1, 1, 1};
    static void describe(TypeBuilder<BoxVolume>& t);
};

/// A sphere of `radius` metres (scaled by the object's largest scale).
class SphereVolume final : public Volume {
public:
    float radius = 0.5f;
    static void describe(TypeBuilder<SphereVolume>& t);
};

/// A capsule standing along the object's Y: `height` metres end to end, caps included.
class CapsuleVolume final : public Volume {
public:
    float radius = 0.5f;
    float height = 2;
    static void describe(TypeBuilder<CapsuleVolume>& t);
};

/// The convex outline of the object's MeshRenderer shape (a unit box when it has none).
class MeshVolume final : public Volume {
public:
    static void describe(TypeBuilder<MeshVolume>& t);
};

/// Axes a rigid body may not move along or turn about (world axes), combined as a set of bits.
enum class Freeze : uint32_t {
    None = 0,
    PositionX = 1,
    PositionY = 2,
    PositionZ = 4,
    RotationX = 8,
    RotationY = 16,
    RotationZ = 32,
    Position = 7,
    Rotation = 56,
    All = 63,
};
/// Combines two freeze sets.
constexpr Freeze operator|(Freeze a, Freeze b) { return Freeze(uint32_t(a) | uint32_t(b)); }
/// true when `set` holds every axis of `axis`.
constexpr bool frozen(Freeze set, Freeze axis) { return (uint32_t(set) & uint32_t(axis)) == uint32_t(axis); }

/// Makes its object and the volumes below it one moving body. Moving bodies write their pose to the
/// object's transform after every step; setting the transform moves the body there (a teleport).
/// Kinematic bodies follow their transform and push moving bodies without being pushed.
class RigidBody final : public Component {
public:
    float mass = 1;  // kilograms (at least 0.001)
    bool isKinematic = false;
    bool useGravity = true;
    /// Linear drag per second: speed is divided by (1 + drag * dt) each step (0: none).
    float drag = 0;
    /// Angular drag per second, applied the same way to the turning speed.
    float angularDrag = 0.05f;
    /// Axes held still; content gives a Freeze name ("Rotation") or the sum of its bits (9).
    Freeze constraints = Freeze::None;
    /// Centre of mass in the object's own space (metres); the body turns about it.
    Vec3 centerOfMass{0, 0, 0};

    /// World velocity in metres per second, as of the last step (or as last set).
    Vec3 velocity() const { return velocity_; }
    /// Sets the world velocity (m/s); takes effect at the next step.
    void setVelocity(const Vec3& v);
    /// World turning speed in radians per second, as of the last step (or as last set).
    Vec3 angularVelocity() const { return angularVelocity_; }
    /// Sets the world turning speed (rad/s); takes effect at the next step.
    void setAngularVelocity(const Vec3& w);
    /// Adds a world force in newtons for the next step (through the centre of mass).
    void addForce(const Vec3& force) { force_ += force; }
    /// Adds a world torque in newton metres for the next step.
    void addTorque(const Vec3& torque) { torque_ += torque; }
    /// Adds a world impulse in newton seconds at once (a kick).
    void addImpulse(const Vec3& impulse);

    void onEnable() override;
    void onDisable() override;
    static void describe(TypeBuilder<RigidBody>& t);

private:
    friend class PhysicsWorld;
    Vec3 velocity_{0, 0, 0};
    Vec3 angularVelocity_{0, 0, 0};
    Vec3 force_{0, 0, 0};
    Vec3 torque_{0, 0, 0};
    bool velocitySet_ = false;
    bool angularSet_ = false;
};

/// A wheel of the nearest moving rigid body at or above its object. The object's position is where
/// the suspension is mounted (top of its travel); the wheel hangs below along the body's -Y, rolls
/// along the body's +Z and steers about the body's Y. Wheels touch solid volumes only.
class WheelVolume final : public Component {
public:
    float radius = 0.4f;              // metres
    float suspensionDistance = 0.3f;  // suspension travel below the mount at rest, metres
    /// Spring stiffness per kilogram of body mass (1/s²; 20..60 for a car).
    float suspensionStiffness = 30;
    /// Spring damping per kilogram of body mass (1/s; 2..5).
    float suspensionDamping = 4;
    /// Grip: the largest sideways and driving force per newton of load (0.8..3).
    float friction = 2;
    float steerAngle = 0;   // degrees about the body's Y, positive turning towards +X
    float motorTorque = 0;  // newton metres, positive drives towards the body's +Z
    /// Newton metres (at least 0). A brake at least as strong as the motor torque holds the wheel;
    /// a weaker one takes its share off the drive.
    float brakeTorque = 0;

    /// Turning speed in revolutions per minute as of the last step (positive rolling forward).
    float rpm() const { return rpm_; }
    /// Whether the wheel touched a solid volume in the last step.
    bool isGrounded() const { return grounded_; }
    /// Where it touched, in world space (metres); meaningful while grounded.
    Vec3 contactPoint() const { return contactPoint_; }
    /// The surface normal where it touched (unit, world space).
    Vec3 contactNormal() const { return contactNormal_; }

    void onEnable() override;
    void onDisable() override;
    static void describe(TypeBuilder<WheelVolume>& t);

private:
    friend class PhysicsWorld;
    float rpm_ = 0;
    bool grounded_ = false;
    Vec3 contactPoint_{0, 0, 0};
    Vec3 contactNormal_{0, 1, 0};
};

/// Walks a standing capsule (along Y, centred on the object's position) by request: it slides along
/// solid volumes, steps up low ledges and falls under gravity; its pose is written to the object's
/// transform after each step, and setting the transform puts it there. It is no rigid body: it raises
/// no trigger or collision events and moving bodies meet it as a fixed obstacle.
class CharacterMover final : public Component {
public:
    float radius = 0.4f;      // metres
    float height = 1.8f;      // end to end, metres
    float stepHeight = 0.3f;  // highest ledge it walks up, metres
    float slopeLimit = 45;    // steepest slope it walks up, degrees

    /// Asks to move by `displacement` (world metres) during the next physics step; requests add up.
    void move(const Vec3& displacement) { pending_ += displacement; }
    /// Whether it stood on something after the last step.
    bool isGrounded() const { return grounded_; }

    void onEnable() override;
    void onDisable() override;
    static void describe(TypeBuilder<CharacterMover>& t);

private:
    friend class PhysicsWorld;
    Vec3 pending_{0, 0, 0};
    bool grounded_ = false;
};

/// Two solid volumes that started touching, as seen from one of them.
struct Collision {
    Volume* other = nullptr;         // the volume touched
    RigidBody* otherBody = nullptr;  // its rigid body, or nullptr for a fixed volume
    Vec3 point{0, 0, 0};             // a contact point in world space (metres)
    Vec3 normal{0, 0, 0};            // unit contact normal, pointing from the other volume to this one
    Vec3 relativeVelocity{0, 0, 0};  // this body's velocity minus the other's going into the step (m/s)
};

/// Registers the components above.
void registerPhysicsTypes(Registry& r);

}  // namespace bh
