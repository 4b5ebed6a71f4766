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
#include <cstring>
#include <type_traits>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace bh {

class RigidBody;
class PhysicsWorld;

/// Writes of a changed value to any physics setting (see PhysicsSetting) so far.
struct PhysicsSettingChanges {
    inline static uint64_t count = 0;
};

/// A field of a volume or rigid body that the physics world reads: it reads like its value, and
/// writing a value with other bits counts as a change (PhysicsSettingChanges::count). The world reads
/// these fields again only after some change, so that bodies and volumes at rest cost nothing.
template <class T>
class PhysicsSetting {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PhysicsSetting(const T& v = T{}) : value_(v) {}
    PhysicsSetting(const PhysicsSetting& o) = default;
    PhysicsSetting& operator=(const PhysicsSetting& o) { return *this = o.value_; }
    PhysicsSetting& operator=(const T& v) {
        if (std::memcmp(&v, &value_, sizeof(T)) != 0) {
            value_ = v;
            ++PhysicsSettingChanges::count;
        }
        return *this;
    }
    operator const T&() const { return value_; }
    const T& value() const { return value_; }

private:
    T value_;
};

/// What the physics world keeps on a volume or body while it is registered. A copy (a cloned
/// component) starts unregistered.
struct PhysicsLink {
    PhysicsWorld* world = nullptr;  // while registered
    bool listed = false;            // bodies: on the world's list of bodies to look at this step
    PhysicsLink() = default;
    PhysicsLink(const PhysicsLink&) {}
    PhysicsLink& operator=(const PhysicsLink&) { return *this; }
};

/// Volumes and bodies destroyed while still registered (freed without their disable call) so far:
/// the world then looks at all of them again to drop the lost ones.
struct PhysicsLostComponents {
    inline static uint64_t count = 0;
};

/// Content and the scenario runner write a setting as they write its value type.
template <class T>
struct Codec<PhysicsSetting<T>> {
    static constexpr ValueKind kind = Codec<T>::kind;
    static std::string typeName() { return Codec<T>::typeName(); }
    static void read(PhysicsSetting<T>& s, const Json& j, ReadContext& ctx) {
        T v = s;
        Codec<T>::read(v, j, ctx);
        s = v;
    }
    static Json write(const PhysicsSetting<T>& s) { return Codec<T>::write(s.value()); }
};

/// How far a sphere of `radius` metres gets on the way from `from` to `to` before it touches a solid
/// volume, as a share of the way (1: nothing in the way). Triggers, and the volumes of `skip` and of
/// everything below it, are passed through. The volumes stand where the last physics step left them.
float sphereCast(const Vec3& from, const Vec3& to, float radius, const SceneObject* skip = nullptr);

/// A shape that touches (solid) or overlaps (trigger) other volumes. Base of the shaped volumes.
class Volume : public Component {
public:
    /// true: only reports overlaps, pushes nothing.
    PhysicsSetting<bool> isTrigger = false;
    /// Offset of the shape's centre from the object's origin, in the object's own space (metres).
    PhysicsSetting<Vec3> center = Vec3(0, 0, 0);

    /// The rigid body this volume belongs to (nearest enabled one at or above), or nullptr.
    RigidBody* attachedBody() const;

    void onEnable() override;
    void onDisable() override;
    ~Volume() override;

protected:
    /// Declares the base fields on a shaped volume's type.
    template <class T>
    static void describeBase(TypeBuilder<T>& t) {
        t.template field<PhysicsSetting<bool>>("isTrigger", &T::isTrigger);
        t.template field<PhysicsSetting<Vec3>>("center", &T::center);
    }

private:
    friend class PhysicsWorld;
    PhysicsLink link_;
};

/// A box of `size` metres (scaled by the object's scale).
class BoxVolume final : public Volume {
public:
    PhysicsSetting<Vec3> size = Vec3(1, 1, 1);
    static void describe(TypeBuilder<BoxVolume>& t);
};

/// A sphere of `radius` metres (scaled by the object's largest scale).
class SphereVolume final : public Volume {
public:
    PhysicsSetting<float> radius = 0.5f;
    static void describe(TypeBuilder<SphereVolume>& t);
};

/// A capsule standing along the object's Y: `height` metres end to end, caps included.
class CapsuleVolume final : public Volume {
public:
    PhysicsSetting<float> radius = 0.5f;
    PhysicsSetting<float> height = 2.0f;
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
    PhysicsSetting<float> mass = 1.0f;  // kilograms (at least 0.001)
    PhysicsSetting<bool> isKinematic = false;
    PhysicsSetting<bool> useGravity = true;
    /// Linear drag per second: speed is divided by (1 + drag * dt) each step (0: none).
    float drag = 0;
    /// Angular drag per second, applied the same way to the turning speed.
    float angularDrag = 0.05f;
    /// Axes held still; content gives a Freeze name ("Rotation") or the sum of its bits (9).
    PhysicsSetting<Freeze> constraints = Freeze::None;
    /// Centre of mass in the object's own space (metres); the body turns about it.
    PhysicsSetting<Vec3> centerOfMass = Vec3(0, 0, 0);

    /// World velocity in metres per second, as of the last step (or as last set).
    Vec3 velocity() const { return velocity_; }
    /// Sets the world velocity (m/s); takes effect at the next step.
    void setVelocity(const Vec3& v);
    /// World turning speed in radians per second, as of the last step (or as last set).
    Vec3 angularVelocity() const { return angularVelocity_; }
    /// Sets the world turning speed (rad/s); takes effect at the next step.
    void setAngularVelocity(const Vec3& w);
    /// Adds a world force in newtons for the next step (through the centre of mass).
    void addForce(const Vec3& force) {
        force_ += force;
        asked();
    }
    /// Adds a world torque in newton metres for the next step.
    void addTorque(const Vec3& torque) {
        torque_ += torque;
        asked();
    }
    /// Adds a world impulse in newton seconds at once (a kick).
    void addImpulse(const Vec3& impulse);

    void onEnable() override;
    void onDisable() override;
    ~RigidBody() override;
    static void describe(TypeBuilder<RigidBody>& t);

private:
    friend class PhysicsWorld;
    // Something was asked of the body (a velocity, force or torque): the world looks at it in the
    // next step even while it sleeps.
    void asked() {
        if (link_.world && !link_.listed) tellWorld();
    }
    void tellWorld();
    PhysicsLink link_;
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
