// The physics world behind the volume, rigid body, wheel and mover components: one rigid-body
// world per engine, stepped once per engine physics step, which then delivers trigger and
// collision events.
//
// Each step: (1) every registered volume finds its body and its shape is rebuilt when its size,
// scale, centre or kind changed; (2) bodies rebuild their compound shape when their volumes changed
// and update child poses moved by transform, bodies with wheels get a vehicle fitted to them and
// character movers take their requested moves; (3) fixed volumes, triggers and kinematic bodies
// take their transforms' poses; (4) one world step of exactly dt, no substeps; (5) moving bodies
// and movers write their poses back, wheels their state; (6) touching and overlapping volume pairs
// are compared with the last step's, and the ended and new pairs are reported (trigger exits, then
// trigger entries, then collisions, each sorted by the volumes' registration ids).
//
// At rest most of that repeats last step's work, so what comes from the scene's transforms (the
// body a volume belongs to, world scales and poses) is kept until a transform up the object's
// chain changes (Transform's change stamps), and a manifold between objects the narrow phase left
// alone is not read again. Kept values are the ones the same computation would give again.
//
// Steps (1), (2) and (5) walk only what may have changed: volumes are all looked at again only
// after a setting was written (PhysicsSetting), a registered component was lost, bodies came or
// went or some transform's scale, parent or active flag changed; bodies are walked from a list of
// the ones awake, woken by the library in a step, asked to move, changed or rebuilt. A body leaves
// the list once it rested through a step asleep; a transform moved anywhere puts the ones whose
// chain changed back on it.
#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/physics.h"
#include "platform/engine/world.h"

namespace bh {

/// The engine service that owns the rigid-body world (engine().service<PhysicsWorld>()).
class PhysicsWorld : public EngineLayer {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    /// Registers an enabled volume (from its onEnable).
    void add(Volume& v);
    /// Unregisters a volume and drops its overlaps without exit calls (from its onDisable).
    void remove(Volume& v);
    /// Registers an enabled rigid body.
    void add(RigidBody& b);
    /// Unregisters a rigid body; its volumes become fixed ones following their transforms.
    void remove(RigidBody& b);
    /// Registers an enabled wheel.
    void add(WheelVolume& w);
    /// Unregisters a wheel; its vehicle is rebuilt without it at the next step.
    void remove(WheelVolume& w);
    /// Registers an enabled character mover.
    void add(CharacterMover& m);
    /// Unregisters a character mover and takes its capsule out of the world.
    void remove(CharacterMover& m);
    /// A registered rigid body was asked to move (velocity, force, torque): it is looked at in the
    /// next step even while it sleeps.
    void asked(RigidBody& b);

    void physicsStep(double dt) override;
    const char* layerName() const override { return "physics"; }

    /// See bh::sphereCast (platform/engine/physics.h).
    float sphereCast(const Vec3& from, const Vec3& to, float radius, const SceneObject* skip) const;

    /// The underlying world, for measuring its own step cost.
    btDiscreteDynamicsWorld& dynamicsWorld() { return *world_; }
    /// Number of volume pairs currently overlapping (triggers) and touching (solids).
    size_t overlapCount() const { return overlaps_.size(); }
    size_t contactCount() const { return contacts_.size(); }

private:
    struct BodyRec;
    // What a volume's shape was built from; a change rebuilds it.
    struct ShapeKey {
        int kind = 0;
        Vec3 dims{0, 0, 0};
        Vec3 center{0, 0, 0};
        bool trigger = false;
        bool operator==(const ShapeKey&) const = default;
    };
    // The fields every step reads of a volume or body at rest come first, within one cache line
    // (a walk over a resting yard then reads one line of each record).
    struct alignas(64) VolumeRec {
        Ref<Volume> volume;
        // Taken from the object's chain of transforms and kept while no transform up to the root
        // changes (see Transform::stampNow), so that volumes at rest cost no hierarchy walks.
        uint64_t shapeTime = 0;     // the stamp `found` and `scale` were taken at (0: not yet)
        uint64_t ownersEpoch = 0;   // ownersEpoch_ when `found` was looked up
        // The component's own fields `key` was last found from (see sameInputs): the same bits with
        // the same chain give the same key without working it out again.
        Vec3 inputDims{0, 0, 0};    // box: size; sphere: radius; capsule: radius, height
        Vec3 inputCenter{0, 0, 0};
        int inputKind = 0;          // the volume's type as a shape kind (0: not looked at yet)
        bool inputTrigger = false;
        bool inputsKnown = false;   // the fields above hold (never for a mesh volume: its renderer decides)
        bool placed = false;
        bool pending = false;       // on pendingVolumes_: looked at in every step
        uint64_t touchedAt = 0;     // own object: collects_ when the narrow phase last looked at it
        BodyRec* found = nullptr;   // the nearest body at or above the object
        BodyRec* owner = nullptr;   // as placed in the world
        ShapeKey key;
        Vec3 scale{1, 1, 1};        // absolute world scale
        uint64_t id = 0;
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;  // fixed volumes and triggers: their own object
        uint64_t poseTime = 0;      // own object: when `pose` was taken; body part: when `local` was
        Vec3 poseCenter{0, 0, 0};   // the centre `pose` or `local` was taken with
        btTransform pose;           // own object: its world pose (volumePose)
        btTransform local;          // solid child of a body: pose in the body's frame
    };
    // What a body was configured from; a change re-adds it to the world.
    struct BodyKey {
        float mass = 0;
        bool kinematic = false;
        bool gravity = true;
        Freeze constraints = Freeze::None;
        Vec3 com{0, 0, 0};
        bool operator==(const BodyKey&) const = default;
    };
    struct alignas(64) BodyRec {
        Ref<RigidBody> body;
        std::unique_ptr<btRigidBody> rb;
        BodyKey key;
        uint64_t writtenTime = 0;  // the stamp writtenPos/Rot were read at (0: compare anyway)
        bool hasParts = false;     // some solid sits on another object than the body's (may move)
        bool dirty = true;         // compound must be rebuilt
        // Asleep with zero velocities at the last write-back, which wrote them to the component.
        bool restWritten = false;
        // This step: still so, and nothing asks it to move (no input, no teleport, no moved part);
        // inputs and write-back have nothing to do for it while it sleeps.
        bool resting = false;
        bool approachZero = true;  // `approach` is zero
        bool live = false;         // on live_: looked at in the next step
        uint64_t touchedAt = 0;  // collects_ when the narrow phase last looked at it
        std::unique_ptr<btCompoundShape> compound;
        bool inWorld = false;
        Vec3 approach{0, 0, 0};  // velocity going into the last step (what an impact is measured by)
        Vec3 comLocal{0, 0, 0};  // scaled centre of mass in the object's frame
        const SceneObject* object = nullptr;  // its object, as a key only
        uint64_t id = 0;
        std::vector<VolumeRec*> solids;  // compound children, in order
        Vec3 writtenPos{0, 0, 0};  // object pose last written back (teleport detection)
        Quat writtenRot{1, 0, 0, 0};
        btTransform pose;          // bodyPose as of poseTime (0: not taken)
        uint64_t poseTime = 0;
        std::unique_ptr<btVehicleRaycaster> raycaster;  // wheels: how they find the ground
        std::unique_ptr<btRaycastVehicle> vehicle;      // present while the body has wheels
        std::vector<uint64_t> wheelIds;                 // the vehicle's wheels, in its order
        std::vector<uint64_t> wheelsWanted;             // the wheels found below it this step
        uint64_t wheelsSync = 0;                        // the syncWheels that last cleared wheelsWanted
    };
    struct WheelRec {
        Ref<WheelVolume> wheel;
        BodyRec* found = nullptr;  // nearest body at or above, as of shapeTime and ownersEpoch
        uint64_t shapeTime = 0;
        uint64_t ownersEpoch = 0;
    };
    struct MoverRec {
        Ref<CharacterMover> mover;
        Vec3 dims{0, 0, 0};  // radius, height, step height the capsule was built with
        std::unique_ptr<btCapsuleShape> shape;
        std::unique_ptr<btPairCachingGhostObject> ghost;
        std::unique_ptr<btKinematicCharacterController> controller;
        Vec3 writtenPos{0, 0, 0};
    };
    using PairKey = std::pair<uint64_t, uint64_t>;  // volume ids, smaller first
    struct Touch {
        const btManifoldPoint* point = nullptr;  // valid until objects are removed (read before any call)
        bool flip = false;  // the point's second object is the pair's first volume
        bool deep = false;  // some point at or below zero distance, or the pair already counted
    };
    // What a manifold between two objects names, kept while the manifold, its objects and the
    // placing of volumes (placementEpoch_) stay the same.
    struct ManifoldPair {
        enum Kind { Points, Skip, Pair } kind = Points;  // Points: look at each point
        const btPersistentManifold* manifold = nullptr;
        const btCollisionObject* body0 = nullptr;
        const btCollisionObject* body1 = nullptr;
        uint64_t epoch = 0;
        PairKey key{0, 0};
        bool flip = false;
        bool trigger = false;
        uint64_t keptAt = 0;  // the collect (collects_) that last kept its pair
        const uint64_t* touched0 = nullptr;  // Pair: the touchedAt of the two objects' records
        const uint64_t* touched1 = nullptr;
    };
    // The order the last sort of a pair list gave: the same keys in the same order sort the same way.
    struct SortMemo {
        std::vector<PairKey> keys;
        std::vector<uint32_t> order;
        std::vector<std::pair<PairKey, Touch>> sorted;
    };

    class Dispatcher;
    class DynamicsWorld;
    // Puts a body on the list of those looked at in the next step (live_).
    void markLive(BodyRec& b);
    // The live list in id order (the order every walk keeps), with bodies added since sorted in.
    void settleLive();
    // Takes the bodies that rested through the step asleep off the list.
    void pruneLive();
    const uint64_t* touchStamp(const btCollisionObject* o);
    void touch(const btCollisionObject* o);

    void syncVolumes();
    // Whether a volume's own fields are those rememberInputs kept (bit for bit).
    static bool sameInputs(const VolumeRec& r, const Volume& v);
    static void rememberInputs(VolumeRec& r, const Volume& v);
    void syncBodies();
    void placeVolume(VolumeRec& r, BodyRec* owner);
    void unplaceVolume(VolumeRec& r);
    void rebuildBody(BodyRec& b);
    void configureBody(BodyRec& b);
    void removeBodyFromWorld(BodyRec& b);
    void poseFixed();
    void applyBodyInputs(double dt);
    void writeBack();
    void collectAndDeliver();
    BodyRec* findOwner(const SceneObject& o) const;
    void syncWheels(double dt);
    void rebuildVehicle(BodyRec& b, const std::vector<uint64_t>& ids);
    void dropVehicle(BodyRec& b);
    void readWheels(double dt);
    void syncMovers();
    void readMovers();
    void unbuildMover(MoverRec& m);
    btTransform volumePose(const Volume& v) const;
    static btTransform volumePoseOf(const Volume& v);
    btTransform bodyPose(BodyRec& b) const;
    const btTransform& cachedBodyPose(BodyRec& b);
    btTransform localPose(BodyRec& b, VolumeRec& r, const btTransform& toBody) const;
    VolumeRec* volumeAt(const btCollisionObject* o, int childIndex) const;
    void dropPairsOf(uint64_t id);
    void forgetBody(BodyRec& rec);
    bool pairsOne(const btCollisionObject* o) const;  // every point on it names the same volume

    // Manifolds made, released or emptied so far (counted by the dispatcher), and as of the last
    // collect: with no change the dispatcher lists the same manifolds in the same order.
    uint64_t manifoldChanges_ = 0;
    uint64_t manifoldsSeen_ = ~uint64_t(0);
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    uint64_t nextId_ = 1;
    std::map<uint64_t, std::unique_ptr<VolumeRec>> volumes_;  // by id: a fixed order
    std::map<uint64_t, std::unique_ptr<BodyRec>> bodies_;
    // The same records in id order, for the walks of every step.
    std::vector<VolumeRec*> volumeList_;
    std::vector<BodyRec*> bodyList_;
    // Volumes that are objects of their own, as of ownObjectsEpoch_: fixed solids, and the ones
    // posed every step (triggers and volumes of kinematic bodies).
    std::vector<VolumeRec*> fixedOwn_, followOwn_;
    uint64_t ownObjectsEpoch_ = 0;
    // What the last looks at all volumes, bodies and fixed solids saw of the settings written,
    // the components lost and the transforms changed, to tell whether anything can have changed.
    uint64_t volumeSettingsSeen_ = ~uint64_t(0), volumeLostSeen_ = 0, volumeOwnersSeen_ = 0, volumeStructureSeen_ = 0;
    uint64_t bodySettingsSeen_ = ~uint64_t(0), bodyLostSeen_ = 0, bodyPoseSeen_ = 0;
    uint64_t fixedSettingsSeen_ = ~uint64_t(0), fixedPoseSeen_ = 0;
    bool fixedDue_ = true;  // a fixed solid moved at the last look (it is laid to rest at the next)
    std::vector<VolumeRec*> pendingVolumes_;  // new ones, and ones whose shape is decided elsewhere (mesh)
    std::vector<VolumeRec*> volumeWalk_;      // the pending ones in id order, for one step
    std::vector<BodyRec*> live_;              // bodies to look at, see BodyRec::live
    bool liveSorted_ = true;
    std::vector<BodyRec*> vehicleBodies_;  // bodies with a vehicle (wheelIds not empty)
    std::vector<BodyRec*> wheelBodies_;    // those and the ones wheels were found under, this step
    uint64_t wheelSyncs_ = 0;
    std::unordered_map<const Volume*, VolumeRec*> volumeByPtr_;
    std::unordered_map<const RigidBody*, BodyRec*> bodyByPtr_;
    std::unordered_map<const SceneObject*, BodyRec*> objectBodies_;  // the body each object carries
    btGhostPairCallback ghostPairs_;  // keeps the movers' own overlap lists
    std::map<uint64_t, std::unique_ptr<MoverRec>> movers_;
    std::unordered_map<const CharacterMover*, MoverRec*> moverByPtr_;
    std::map<uint64_t, WheelRec> wheels_;
    std::unordered_map<const WheelVolume*, uint64_t> wheelByPtr_;
    btEmptyShape empty_;  // the shape of a body without solid volumes
    std::vector<std::unique_ptr<btCollisionShape>> retired_;  // shapes a compound may still list
    // Sorted by pair: trigger pairs overlapping and solid pairs touching after the last step, and
    // the lists being built (kept to reuse their memory).
    std::vector<std::pair<PairKey, Touch>> overlaps_, contacts_, overlapsNext_, contactsNext_;
    std::vector<ManifoldPair> manifoldPairs_;  // by manifold index
    SortMemo overlapSort_, contactSort_;
    uint64_t ownersEpoch_ = 1;     // raised when the body an object carries changes
    uint64_t placementEpoch_ = 1;  // raised when volumes, bodies or movers are placed or taken out
    uint64_t collects_ = 0;        // event collections so far
    // Objects the narrow phase looked at so far, and that count and the placing as of the last
    // collect: with neither changed (and the same manifolds) the lists are the last step's.
    uint64_t touches_ = 0;
    uint64_t touchesSeen_ = ~uint64_t(0);
    uint64_t placementSeen_ = 0;
    bool stepping_ = false;
    bool hasVehicles_ = false;
};

}  // namespace bh
