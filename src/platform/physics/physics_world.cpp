#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/engine/render.h"

namespace bh {

namespace {

constexpr float kGravity = -9.81f;
constexpr float kMinSize = 0.001f;  // metres; smaller or broken sizes are raised to this
constexpr int kBodyTag = 1;         // collision object user index: a rigid body
constexpr int kVolumeTag = 2;       // collision object user index: a volume of its own

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

float size(float v) { return std::isfinite(v) ? std::max(std::fabs(v), kMinSize) : kMinSize; }
float maxOf(const Vec3& v) { return std::max({v.x, v.y, v.z}); }

bool near(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
}

enum ShapeKind { kNone = 0, kBox, kSphere, kCapsule, kCylinder };
constexpr int kMeshInputs = -1;  // VolumeRec::inputKind of a mesh volume: its shape comes from its renderer

// Whether no transform from `o` up to its root changed since stamp `t` (0: unknown, counts as
// changed): any local value or parent when `pose`, else the scale, the parent or the active flag.
bool unchangedSince(const SceneObject& o, uint64_t t, bool pose) {
    if (t == 0) return false;
    if ((pose ? Transform::lastPoseChange() : Transform::lastStructureChange()) <= t) return true;  // nothing anywhere
    for (const SceneObject* p = &o; p; p = p->parent()) {
        const Transform& tr = p->transform();
        if ((pose ? tr.poseStamp() : tr.structureStamp()) > t) return false;
    }
    return true;
}

bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The stamp a body's written pose holds from: the pose read back then equals it while its chain is
// unchanged. A broken (NaN) pose never equals itself, so it is compared every step.
template <class Body>
uint64_t written(const Body& b) {
    return b.writtenPos == b.writtenPos && b.writtenRot == b.writtenRot ? Transform::stampNow() : 0;
}

}  // namespace

// The library's dispatcher, telling the world which objects the narrow phase looks at and when
// manifolds are made, released or emptied. A manifold changes only then, so one of two objects
// that were not active in any pair looked at holds the same points as at the last collect.
class PhysicsWorld::Dispatcher final : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* config, PhysicsWorld& world) : btCollisionDispatcher(config), world_(world) {}

    // A pair is looked at only when one of its objects is active: marking the active ones marks
    // every object whose manifolds may change, and leaves sleeping neighbours of a busy trigger alone.
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        const bool needs = btCollisionDispatcher::needsCollision(a, b);
        if (needs) {
            if (a->isActive()) world_.touch(a);
            if (b->isActive()) world_.touch(b);
        }
        return needs;
    }
    btPersistentManifold* getNewManifold(const btCollisionObject* a, const btCollisionObject* b) override {
        ++world_.manifoldChanges_;
        return btCollisionDispatcher::getNewManifold(a, b);
    }
    void releaseManifold(btPersistentManifold* m) override {
        ++world_.manifoldChanges_;
        btCollisionDispatcher::releaseManifold(m);
    }
    void clearManifold(btPersistentManifold* m) override {
        ++world_.manifoldChanges_;
        btCollisionDispatcher::clearManifold(m);
    }

private:
    PhysicsWorld& world_;
};

// The library's world, telling the layer which bodies were awake at the end of a step. Its pass
// over the moving bodies after a step is there for motion states, which this world does not use;
// here it puts every awake body (woken by a contact in the step too) on the layer's live list.
class PhysicsWorld::DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                  PhysicsWorld& world)
        : btDiscreteDynamicsWorld(d, b, s, c), world_(world) {}

    void synchronizeMotionStates() override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isActive() && body->getUserIndex() == kBodyTag) {
                auto* rec = static_cast<BodyRec*>(body->getUserPointer());
                if (!rec->live) world_.markLive(*rec);
            }
        }
    }

private:
    PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld() {
    // Pools for contact manifolds and collision algorithms sized to the game's scenes (a few hundred
    // touching pairs at most) rather than the library's 4096 of each, which are written through at
    // start and stay resident; past a pool's size the dispatcher takes from the heap.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 1024;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher_ = std::make_unique<Dispatcher>(config_.get(), *this);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get(), *this);
    world_->setGravity(btVector3(0, kGravity, 0));
    broadphase_->getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs_);
    engine().addLayer(this);
}

PhysicsWorld::~PhysicsWorld() {
    if (Engine::exists()) engine().removeLayer(this);
    for (auto& [id, r] : volumes_) {
        if (r->object) world_->removeCollisionObject(r->object.get());
        if (Volume* v = r->volume.get()) v->link_.world = nullptr;
    }
    for (auto& [id, b] : bodies_) {
        removeBodyFromWorld(*b);
        if (RigidBody* c = b->body.get()) c->link_.world = nullptr;
    }
    for (auto& [id, m] : movers_) unbuildMover(*m);
}

// ---- registration ----

void PhysicsWorld::add(Volume& v) {
    if (volumeByPtr_.count(&v)) return;
    auto rec = std::make_unique<VolumeRec>();
    rec->volume = Ref<Volume>(&v);
    rec->id = nextId_++;
    rec->pending = true;  // placed at the next step
    pendingVolumes_.push_back(rec.get());
    v.link_.world = this;
    volumeByPtr_[&v] = rec.get();
    volumeList_.push_back(rec.get());  // the largest id so far: the list stays in id order
    volumes_[rec->id] = std::move(rec);
}

void PhysicsWorld::remove(Volume& v) {
    auto it = volumeByPtr_.find(&v);
    if (it == volumeByPtr_.end()) return;
    VolumeRec* r = it->second;
    const uint64_t id = r->id;
    v.link_.world = nullptr;
    unplaceVolume(*r);
    dropPairsOf(id);
    volumeByPtr_.erase(it);
    std::erase(volumeList_, r);
    if (r->pending) std::erase(pendingVolumes_, r);
    volumes_.erase(id);
}

void PhysicsWorld::add(RigidBody& b) {
    if (bodyByPtr_.count(&b)) return;
    auto rec = std::make_unique<BodyRec>();
    rec->body = Ref<RigidBody>(&b);
    rec->id = nextId_++;
    rec->object = &b.object();
    b.link_.world = this;
    markLive(*rec);  // built at the next step
    bodyByPtr_[&b] = rec.get();
    objectBodies_.try_emplace(rec->object, rec.get());
    ++ownersEpoch_;
    bodyList_.push_back(rec.get());
    bodies_[rec->id] = std::move(rec);
}

void PhysicsWorld::remove(RigidBody& b) {
    auto it = bodyByPtr_.find(&b);
    if (it == bodyByPtr_.end()) return;
    BodyRec* rec = it->second;
    b.link_.world = nullptr;
    b.link_.listed = false;
    // Its volumes leave the body now and are placed again as fixed ones at the next step.
    for (auto& [id, r] : volumes_)
        if (r->placed && r->owner == rec) unplaceVolume(*r);
    removeBodyFromWorld(*rec);
    bodyByPtr_.erase(it);
    forgetBody(*rec);
    std::erase(bodyList_, rec);
    if (rec->live) std::erase(live_, rec);
    bodies_.erase(rec->id);
}

void PhysicsWorld::asked(RigidBody& b) {
    if (auto it = bodyByPtr_.find(&b); it != bodyByPtr_.end()) markLive(*it->second);
}

void PhysicsWorld::markLive(BodyRec& b) {
    if (b.live) return;
    b.live = true;
    if (RigidBody* c = b.body.get()) c->link_.listed = true;
    if (!live_.empty() && live_.back()->id > b.id) liveSorted_ = false;
    live_.push_back(&b);
}

void PhysicsWorld::settleLive() {
    if (liveSorted_) return;
    std::sort(live_.begin(), live_.end(), [](const BodyRec* a, const BodyRec* b) { return a->id < b->id; });
    liveSorted_ = true;
}

void PhysicsWorld::pruneLive() {
    std::erase_if(live_, [](BodyRec* b) {
        // Asleep through the whole step with nothing asked of it: nothing to do until the library
        // wakes it, the game asks something of it or changes it.
        if (!(b->resting && b->rb && !b->rb->isActive())) return false;
        b->live = false;
        if (RigidBody* c = b->body.get()) c->link_.listed = false;
        return true;
    });
}

void PhysicsWorld::forgetBody(BodyRec& rec) {
    ++ownersEpoch_;
    auto it = objectBodies_.find(rec.object);
    if (it == objectBodies_.end() || it->second != &rec) return;
    objectBodies_.erase(it);
    // Another body on the same object takes over (the next registered one).
    for (auto& [id, b] : bodies_)
        if (b.get() != &rec && b->object == rec.object && b->body) {
            objectBodies_.emplace(rec.object, b.get());
            break;
        }
}

void PhysicsWorld::add(WheelVolume& w) {
    if (wheelByPtr_.count(&w)) return;
    const uint64_t id = nextId_++;
    wheelByPtr_[&w] = id;
    wheels_[id].wheel = Ref<WheelVolume>(&w);
}

void PhysicsWorld::remove(WheelVolume& w) {
    auto it = wheelByPtr_.find(&w);
    if (it == wheelByPtr_.end()) return;
    wheels_.erase(it->second);
    wheelByPtr_.erase(it);
}

void PhysicsWorld::add(CharacterMover& m) {
    if (moverByPtr_.count(&m)) return;
    auto rec = std::make_unique<MoverRec>();
    rec->mover = Ref<CharacterMover>(&m);
    moverByPtr_[&m] = rec.get();
    movers_[nextId_++] = std::move(rec);
}

void PhysicsWorld::remove(CharacterMover& m) {
    auto it = moverByPtr_.find(&m);
    if (it == moverByPtr_.end()) return;
    MoverRec* rec = it->second;
    unbuildMover(*rec);
    moverByPtr_.erase(it);
    std::erase_if(movers_, [rec](const auto& e) { return e.second.get() == rec; });
}

void PhysicsWorld::dropPairsOf(uint64_t id) {
    ++placementEpoch_;  // what manifolds remember of the last lists is stale
    for (auto* m : {&overlaps_, &contacts_})
        std::erase_if(*m, [id](const auto& e) { return e.first.first == id || e.first.second == id; });
}

// ---- placing volumes ----

PhysicsWorld::BodyRec* PhysicsWorld::findOwner(const SceneObject& start) const {
    if (objectBodies_.empty()) return nullptr;
    for (const SceneObject* o = &start; o; o = o->parent())
        if (auto it = objectBodies_.find(o); it != objectBodies_.end()) return it->second;
    return nullptr;
}

btTransform PhysicsWorld::volumePoseOf(const Volume& v) {
    const Transform& t = v.transform();
    return btTransform(bt(t.rotation()), bt(t.transformPoint(v.center)));
}

btTransform PhysicsWorld::volumePose(const Volume& v) const { return volumePoseOf(v); }

btTransform PhysicsWorld::bodyPose(BodyRec& b) const {
    const Transform& t = b.body->transform();
    const Quat rot = t.rotation();
    return btTransform(bt(rot), bt(t.position() + rot * b.comLocal));
}

const btTransform& PhysicsWorld::cachedBodyPose(BodyRec& b) {
    // Taken again only when a transform up the body's chain changed (comLocal changes only in rebuildBody).
    if (!unchangedSince(b.body->object(), b.poseTime, true)) {
        b.pose = bodyPose(b);
        b.poseTime = Transform::stampNow();
    }
    return b.pose;
}

namespace {

// The shape a volume asks for at its object's current scale.
struct ShapeWanted {
    int kind = kNone;
    Vec3 dims{0, 0, 0};  // box: full size; sphere: radius; capsule: radius, height; cylinder: half sizes
};

// `s`: the absolute world scale of the volume's object.
ShapeWanted shapeWanted(const Volume& v, const Vec3& s) {
    const std::type_info& type = typeid(v);  // the shaped volumes are final types
    if (type == typeid(BoxVolume)) {
        const Vec3& d = static_cast<const BoxVolume&>(v).size;
        return {kBox, Vec3(size(d.x * s.x), size(d.y * s.y), size(d.z * s.z))};
    }
    if (type == typeid(SphereVolume)) return {kSphere, Vec3(size(static_cast<const SphereVolume&>(v).radius * maxOf(s)), 0, 0)};
    if (type == typeid(CapsuleVolume)) {
        const auto& c = static_cast<const CapsuleVolume&>(v);
        return {kCapsule, Vec3(size(c.radius * std::max(s.x, s.z)), size(c.height * s.y), 0)};
    }
    // A mesh volume takes the outline of its object's drawn shape, a unit box without one.
    const MeshRenderer* m = v.object().getComponent<MeshRenderer>();
    switch (m ? m->shape : MeshRenderer::Shape::Box) {
    case MeshRenderer::Shape::Sphere: return {kSphere, Vec3(size(0.5f * maxOf(s)), 0, 0)};
    case MeshRenderer::Shape::Capsule: return {kCapsule, Vec3(size(0.5f * std::max(s.x, s.z)), size(2 * s.y), 0)};
    case MeshRenderer::Shape::Cylinder: return {kCylinder, Vec3(size(0.5f * s.x), size(0.5f * s.y), size(0.5f * s.z))};
    case MeshRenderer::Shape::Plane: return {kBox, Vec3(size(s.x), 0.02f, size(s.z))};
    default: return {kBox, Vec3(size(s.x), size(s.y), size(s.z))};
    }
}

std::unique_ptr<btCollisionShape> makeShape(int kind, const Vec3& d) {
    switch (kind) {
    case kSphere: return std::make_unique<btSphereShape>(d.x);
    case kCapsule: return std::make_unique<btCapsuleShape>(d.x, std::max(0.0f, d.y - 2 * d.x));
    case kCylinder: return std::make_unique<btCylinderShape>(bt(d));
    default: {
        auto box = std::make_unique<btBoxShape>(bt(d * 0.5f));
        // The margin lies inside a box; keep it smaller than thin boxes.
        box->setMargin(std::min(0.04f, 0.25f * std::min({d.x, d.y, d.z})));
        return box;
    }
    }
}

}  // namespace

void PhysicsWorld::placeVolume(VolumeRec& r, BodyRec* owner) {
    ++placementEpoch_;
    r.owner = owner;
    r.placed = true;
    r.poseTime = 0;
    r.shape = makeShape(r.key.kind, r.key.dims);
    if (owner && !r.key.trigger) {
        owner->solids.push_back(&r);
        owner->dirty = true;
        markLive(*owner);
        return;
    }
    // Fixed volumes and triggers are objects of their own, posed from their transforms each step.
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape.get());
    r.object->setWorldTransform(volumePose(*r.volume));
    int flags = owner ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (r.key.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    r.object->setCollisionFlags(flags);
    // Overlaps need checking even beside sleeping bodies; fixed solids rest (see poseFixed).
    r.object->forceActivationState(owner || r.key.trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    r.object->setUserPointer(&r);
    r.object->setUserIndex(kVolumeTag);
    // Fixed volumes never pair with each other: nothing can happen between them.
    const int all = btBroadphaseProxy::AllFilter;
    if (owner) world_->addCollisionObject(r.object.get(), btBroadphaseProxy::SensorTrigger, all);
    else world_->addCollisionObject(r.object.get(), btBroadphaseProxy::StaticFilter, all ^ btBroadphaseProxy::StaticFilter);
}

void PhysicsWorld::unplaceVolume(VolumeRec& r) {
    if (!r.placed) return;
    ++placementEpoch_;
    r.poseTime = 0;
    if (r.object) {
        world_->removeCollisionObject(r.object.get());
        r.object.reset();
    }
    if (r.owner && !r.key.trigger) {
        std::erase(r.owner->solids, &r);
        r.owner->dirty = true;
        markLive(*r.owner);
        retired_.push_back(std::move(r.shape));  // the compound lists it until it is rebuilt
    }
    r.shape.reset();
    r.owner = nullptr;
    r.placed = false;
}

namespace {

bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

bool PhysicsWorld::sameInputs(const VolumeRec& r, const Volume& v) {
    if (v.isTrigger != r.inputTrigger || !sameBits(v.center, r.inputCenter)) return false;
    switch (r.inputKind) {
    case kBox: return sameBits(static_cast<const BoxVolume&>(v).size, r.inputDims);
    case kSphere: return sameFloat(static_cast<const SphereVolume&>(v).radius, r.inputDims.x);
    case kCapsule: {
        const auto& c = static_cast<const CapsuleVolume&>(v);
        return sameFloat(c.radius, r.inputDims.x) && sameFloat(c.height, r.inputDims.y);
    }
    default: return false;
    }
}

void PhysicsWorld::rememberInputs(VolumeRec& r, const Volume& v) {
    if (r.inputKind == 0) {
        const std::type_info& type = typeid(v);  // a component keeps its type
        r.inputKind = type == typeid(BoxVolume)       ? kBox
                      : type == typeid(SphereVolume)  ? kSphere
                      : type == typeid(CapsuleVolume) ? kCapsule
                                                      : kMeshInputs;
    }
    r.inputTrigger = v.isTrigger;
    r.inputCenter = v.center;
    switch (r.inputKind) {
    case kBox: r.inputDims = static_cast<const BoxVolume&>(v).size; break;
    case kSphere: r.inputDims = Vec3(static_cast<const SphereVolume&>(v).radius, 0, 0); break;
    case kCapsule: {
        const auto& c = static_cast<const CapsuleVolume&>(v);
        r.inputDims = Vec3(c.radius, c.height, 0);
        break;
    }
    default: break;
    }
    r.inputsKnown = r.inputKind != kMeshInputs && r.key == r.key;  // a broken (NaN) centre is looked at again
}

void PhysicsWorld::syncVolumes() {
    // A volume whose own fields and chain are as they were keeps its shape and owner. That holds
    // for all of them unless a setting was written, a registered component was lost (its record
    // must go), bodies came or went, or a transform's scale, parent or active flag changed; else
    // only the new ones and those decided elsewhere (mesh volumes) are looked at.
    const bool all = PhysicsSettingChanges::count != volumeSettingsSeen_ || PhysicsLostComponents::count != volumeLostSeen_ ||
                     ownersEpoch_ != volumeOwnersSeen_ || Transform::lastStructureChange() > volumeStructureSeen_;
    if (!all && pendingVolumes_.empty()) return;
    volumeSettingsSeen_ = PhysicsSettingChanges::count;
    volumeLostSeen_ = PhysicsLostComponents::count;
    volumeOwnersSeen_ = ownersEpoch_;
    if (!all) {
        volumeWalk_ = pendingVolumes_;  // in id order, like the walk over all of them
        std::sort(volumeWalk_.begin(), volumeWalk_.end(), [](const VolumeRec* a, const VolumeRec* b) { return a->id < b->id; });
    }
    for (VolumeRec* r : pendingVolumes_) r->pending = false;
    pendingVolumes_.clear();
    std::vector<uint64_t> gone;
    for (VolumeRec* r : all ? volumeList_ : volumeWalk_) {
        Volume* v = r->volume.get();
        if (!v) {
            gone.push_back(r->id);
            continue;
        }
        // The owner and the scale come from the chain of transforms: taken again only when it or
        // the bodies changed.
        const bool sameChain = r->ownersEpoch == ownersEpoch_ && unchangedSince(v->object(), r->shapeTime, false);
        // A placed volume whose chain and own fields are as they were keeps its shape: the usual
        // case at rest, decided without working the shape out again.
        if (sameChain && r->placed && r->inputsKnown && sameInputs(*r, *v)) continue;
        if (!sameChain) {
            r->found = findOwner(v->object());
            r->scale = glm::abs(v->transform().worldScale());
            r->shapeTime = Transform::stampNow();
            r->ownersEpoch = ownersEpoch_;
        }
        BodyRec* owner = r->found;
        const ShapeWanted wanted = shapeWanted(*v, r->scale);
        const ShapeKey key{wanted.kind, wanted.dims, v->center, v->isTrigger};
        if (!(r->placed && owner == r->owner && key == r->key)) {
            unplaceVolume(*r);
            r->key = key;
            placeVolume(*r, owner);
        }
        rememberInputs(*r, *v);
        // Not settled by its own fields (a mesh volume, a broken centre): looked at every step.
        if (!r->inputsKnown && !r->pending) {
            r->pending = true;
            pendingVolumes_.push_back(r);
        }
    }
    for (uint64_t id : gone) {
        VolumeRec* r = volumes_[id].get();
        unplaceVolume(*r);
        dropPairsOf(id);
        std::erase_if(volumeByPtr_, [id](const auto& e) { return e.second->id == id; });
        std::erase(volumeList_, r);
        if (r->pending) std::erase(pendingVolumes_, r);
        volumes_.erase(id);
    }
    volumeStructureSeen_ = Transform::stampNow();
}

// ---- bodies ----

void PhysicsWorld::removeBodyFromWorld(BodyRec& b) {
    ++placementEpoch_;
    dropVehicle(b);
    if (b.rb && b.inWorld) world_->removeRigidBody(b.rb.get());
    b.inWorld = false;
}

btTransform PhysicsWorld::localPose(BodyRec& b, VolumeRec& r, const btTransform& toBody) const {
    const Volume& v = *r.volume;
    // A volume on the body's own object sits at a fixed offset: no need to go through the world.
    if (&v.object() == &b.body->object())
        return btTransform(btQuaternion::getIdentity(), bt(v.center.value() * v.transform().worldScale() - b.comLocal));
    return toBody * volumePose(v);
}

void PhysicsWorld::rebuildBody(BodyRec& b) {
    ++placementEpoch_;
    removeBodyFromWorld(b);
    RigidBody& c = *b.body;
    b.comLocal = c.centerOfMass.value() * c.transform().worldScale();
    const btTransform pose = bodyPose(b);
    b.pose = pose;
    b.poseTime = Transform::stampNow();
    const btTransform toBody = pose.inverse();
    auto compound = std::make_unique<btCompoundShape>();
    b.hasParts = false;
    for (VolumeRec* r : b.solids) {
        b.hasParts = b.hasParts || &r->volume->object() != &c.object();
        r->local = localPose(b, *r, toBody);
        r->poseTime = near(r->local, r->local) ? Transform::stampNow() : 0;  // a broken pose is looked at again
        r->poseCenter = r->volume->center;
        compound->addChildShape(r->local, r->shape.get());
    }
    btCollisionShape* shape = b.solids.empty() ? static_cast<btCollisionShape*>(&empty_) : compound.get();
    if (!b.rb) {
        b.rb = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, shape));
        b.rb->setUserPointer(&b);
        b.rb->setUserIndex(kBodyTag);
    }
    b.rb->setCollisionShape(shape);
    b.compound = b.solids.empty() ? nullptr : std::move(compound);
    configureBody(b);
    b.rb->setWorldTransform(pose);
    b.rb->setInterpolationWorldTransform(pose);
    const Transform& t = c.transform();
    b.writtenPos = t.position();
    b.writtenRot = t.rotation();
    b.writtenTime = written(b);
    const int all = btBroadphaseProxy::AllFilter;
    world_->addRigidBody(b.rb.get(), b.key.kinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter, all);
    if (!b.key.gravity) b.rb->setGravity(btVector3(0, 0, 0));
    b.inWorld = true;
    b.dirty = false;
}

void PhysicsWorld::configureBody(BodyRec& b) {
    btRigidBody& rb = *b.rb;
    const BodyKey& k = b.key;
    int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (k.kinematic) {
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setActivationState(DISABLE_DEACTIVATION);
    } else {
        rb.setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        if (b.compound) b.compound->calculateLocalInertia(k.mass, inertia);
        if (!(inertia.x() > 0 && inertia.y() > 0 && inertia.z() > 0)) inertia = btVector3(1, 1, 1) * (k.mass / 6);
        rb.setMassProps(k.mass, inertia);
        rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    rb.updateInertiaTensor();
    const auto f = [&](Freeze axis) { return frozen(k.constraints, axis) ? 0.0f : 1.0f; };
    rb.setLinearFactor(btVector3(f(Freeze::PositionX), f(Freeze::PositionY), f(Freeze::PositionZ)));
    rb.setAngularFactor(btVector3(f(Freeze::RotationX), f(Freeze::RotationY), f(Freeze::RotationZ)));
    rb.setDamping(0, 0);  // drag is applied by the world itself, without the library's clamping
    rb.setFlags(k.gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
}

void PhysicsWorld::syncBodies() {
    if (PhysicsSettingChanges::count != bodySettingsSeen_ || PhysicsLostComponents::count != bodyLostSeen_) {
        // A setting was written or a registered component lost: every body is looked at.
        bodySettingsSeen_ = PhysicsSettingChanges::count;
        bodyLostSeen_ = PhysicsLostComponents::count;
        for (BodyRec* b : bodyList_) markLive(*b);
    } else if (Transform::lastPoseChange() > bodyPoseSeen_) {
        // Some transform moved since the last look: a body off the list whose chain changed may
        // have been set by the game (a teleport), and is looked at.
        for (BodyRec* b : bodyList_)
            if (!b->live && (!b->body || !unchangedSince(b->body->object(), b->writtenTime, true))) markLive(*b);
    }
    bodyPoseSeen_ = Transform::stampNow();
    settleLive();
    std::vector<uint64_t> gone;
    for (BodyRec* b : live_) {
        RigidBody* c = b->body.get();
        b->resting = false;
        if (!c) {
            gone.push_back(b->id);
            continue;
        }
        const float mass = std::isfinite(c->mass) ? std::max(c->mass.value(), 0.001f) : 1.0f;
        const BodyKey key{mass, c->isKinematic, c->useGravity, Freeze(uint32_t(c->constraints.value()) & 63u), c->centerOfMass};
        if (key != b->key) {
            b->key = key;
            b->dirty = true;
        }
        if (b->dirty || !b->rb) {
            rebuildBody(*b);
            continue;
        }
        const Transform& t = c->transform();
        // Nothing up the body's chain changed since its pose was written: it reads back the same.
        const bool teleported = !b->key.kinematic && !unchangedSince(c->object(), b->writtenTime, true) &&
                                (t.position() != b->writtenPos || t.rotation() != b->writtenRot);
        if (!b->key.kinematic && !teleported && !b->hasParts) {  // nothing to take from the scene
            // (a vehicle is fitted only after this walk, and a body with one is never written at rest)
            b->resting = b->restWritten && !c->velocitySet_ && !c->angularSet_ && c->force_ == Vec3(0) && c->torque_ == Vec3(0);
            continue;
        }
        const btTransform pose = cachedBodyPose(*b);
        // Children moved by their transforms (a tool on an arm) move their part of the shape.
        if (b->hasParts) {
            const btTransform toBody = pose.inverse();
            bool moved = false;
            for (size_t i = 0; i < b->solids.size(); ++i) {
                VolumeRec* r = b->solids[i];
                const Volume& v = *r->volume;
                if (&v.object() == &c->object()) continue;  // fixed offset, see localPose
                // A part whose chain (the body's included) is unchanged gives the same local pose,
                // which was found near the kept one when it was taken.
                if (unchangedSince(v.object(), r->poseTime, true) && sameBits(v.center, r->poseCenter)) continue;
                const btTransform local = localPose(*b, *r, toBody);
                r->poseCenter = v.center;
                if (near(local, r->local)) {
                    r->poseTime = Transform::stampNow();
                    continue;
                }
                r->local = local;
                r->poseTime = near(local, local) ? Transform::stampNow() : 0;
                b->compound->updateChildTransform(static_cast<int>(i), local, false);
                moved = true;
            }
            if (moved) {
                b->compound->recalculateLocalAabb();
                b->rb->activate(true);
            }
        }
        if (b->key.kinematic) {
            // The library derives the push velocity from the last and the new pose.
            b->rb->setWorldTransform(pose);
        } else if (teleported) {
            // The game set the transform: the body goes there.
            b->rb->setWorldTransform(pose);
            b->rb->setInterpolationWorldTransform(pose);
            b->rb->activate(true);
            b->writtenPos = t.position();
            b->writtenRot = t.rotation();
            b->writtenTime = written(*b);
        }
    }
    for (uint64_t id : gone) {
        BodyRec* rec = bodies_[id].get();
        for (auto& [vid, r] : volumes_)
            if (r->owner == rec) unplaceVolume(*r);
        removeBodyFromWorld(*rec);
        std::erase_if(bodyByPtr_, [id](const auto& e) { return e.second->id == id; });
        forgetBody(*rec);
        std::erase(bodyList_, rec);
        std::erase(live_, rec);
        bodies_.erase(id);
    }
    retired_.clear();
}

// ---- wheels ----

namespace {

// Finds the ground under a wheel: the nearest solid that is not the vehicle itself (triggers and
// the vehicle's own shape are passed through).
class WheelRaycaster : public btVehicleRaycaster {
public:
    WheelRaycaster(btCollisionWorld& world, const btCollisionObject& self) : world_(world), self_(self) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Nearest : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* self;
            Nearest(const btVector3& a, const btVector3& b, const btCollisionObject* s) : ClosestRayResultCallback(a, b), self(s) {}
            // The vehicle's own shape and triggers are left out before the exact test, not after it.
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == self || !o->hasContactResponse()) return false;
                return ClosestRayResultCallback::needsCollision(proxy);
            }
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
                if (r.m_collisionObject == self || !r.m_collisionObject->hasContactResponse()) return m_closestHitFraction;
                return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
            }
        } hit(from, to, &self_);
        world_.rayTest(from, to, hit);
        if (!hit.hasHit()) return nullptr;
        result.m_hitPointInWorld = hit.m_hitPointWorld;
        result.m_hitNormalInWorld = hit.m_hitNormalWorld.normalized();
        result.m_distFraction = hit.m_closestHitFraction;
        return const_cast<btCollisionObject*>(hit.m_collisionObject);
    }

private:
    btCollisionWorld& world_;
    const btCollisionObject& self_;
};

// The library's vehicle, remembering the chassis velocity that moved it in the step. Its wheels push
// the chassis after the move, for the next step; the velocity after that push is not the one the
// body travelled with (at rest it is the next step's lift against gravity).
class TrackedVehicle : public btRaycastVehicle {
public:
    using btRaycastVehicle::btRaycastVehicle;
    void updateAction(btCollisionWorld* world, btScalar step) override {
        travelled = getRigidBody()->getLinearVelocity();
        btRaycastVehicle::updateAction(world, step);
    }
    btVector3 travelled{0, 0, 0};
};

}  // namespace

void PhysicsWorld::dropVehicle(BodyRec& b) {
    if (b.vehicle) world_->removeAction(b.vehicle.get());
    b.vehicle.reset();
    b.raycaster.reset();
    // Wheels left without a vehicle report nothing until they are part of one again.
    for (uint64_t id : b.wheelIds)
        if (auto it = wheels_.find(id); it != wheels_.end())
            if (WheelVolume* w = it->second.wheel.get()) {
                w->grounded_ = false;
                w->rpm_ = 0;
            }
    if (!b.wheelIds.empty()) std::erase(vehicleBodies_, &b);
    b.wheelIds.clear();
}

void PhysicsWorld::rebuildVehicle(BodyRec& b, const std::vector<uint64_t>& ids) {
    dropVehicle(b);
    b.wheelIds = ids;
    if (ids.empty()) return;
    vehicleBodies_.push_back(&b);
    btRaycastVehicle::btVehicleTuning tuning;
    b.raycaster = std::make_unique<WheelRaycaster>(*world_, *b.rb);
    auto vehicle = std::make_unique<TrackedVehicle>(tuning, b.rb.get(), b.raycaster.get());
    vehicle->travelled = b.rb->getLinearVelocity();
    b.vehicle = std::move(vehicle);
    b.vehicle->setCoordinateSystem(0, 1, 2);  // right X, up Y, forward Z
    for (size_t i = 0; i < ids.size(); ++i)
        b.vehicle->addWheel(btVector3(0, 0, 0), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.4f, tuning, false);
    world_->addAction(b.vehicle.get());
    b.rb->setActivationState(DISABLE_DEACTIVATION);  // the suspension works every step
    markLive(b);
}

void PhysicsWorld::syncWheels(double dt) {
    hasVehicles_ = false;
    // Only the bodies with wheels below them or a vehicle so far are looked at, in id order.
    ++wheelSyncs_;
    wheelBodies_.clear();
    const auto visit = [this](BodyRec& b) {
        if (b.wheelsSync == wheelSyncs_) return;
        b.wheelsSync = wheelSyncs_;
        b.wheelsWanted.clear();
        wheelBodies_.push_back(&b);
    };
    for (BodyRec* b : vehicleBodies_) visit(*b);
    for (auto& [id, rec] : wheels_)
        if (WheelVolume* w = rec.wheel.get()) {
            // The owner is looked up again only when the wheel's chain or the bodies changed.
            if (rec.ownersEpoch != ownersEpoch_ || !unchangedSince(w->object(), rec.shapeTime, false)) {
                rec.found = findOwner(w->object());
                rec.shapeTime = Transform::stampNow();
                rec.ownersEpoch = ownersEpoch_;
            }
            if (BodyRec* owner = rec.found; owner && !owner->key.kinematic) {
                visit(*owner);
                owner->wheelsWanted.push_back(id);
            }
        }
    std::sort(wheelBodies_.begin(), wheelBodies_.end(), [](const BodyRec* a, const BodyRec* b) { return a->id < b->id; });
    for (BodyRec* b : wheelBodies_) {
        const std::vector<uint64_t>& ids = b->wheelsWanted;
        if (ids != b->wheelIds) rebuildVehicle(*b, ids);
        if (!b->vehicle) continue;
        hasVehicles_ = true;
        const btTransform toBody = cachedBodyPose(*b).inverse();
        for (size_t i = 0; i < ids.size(); ++i) {
            const WheelVolume* w = wheels_.at(ids[i]).wheel.get();
            btWheelInfo& info = b->vehicle->getWheelInfo(static_cast<int>(i));
            const float radius = size(w->radius);
            const float travel = std::isfinite(w->suspensionDistance) ? std::max(0.0f, w->suspensionDistance) : 0.0f;
            info.m_chassisConnectionPointCS = toBody * bt(w->transform().position());
            info.m_wheelsRadius = radius;
            info.m_suspensionRestLength1 = travel;
            info.m_maxSuspensionTravelCm = travel * 100;
            info.m_suspensionStiffness = std::max(0.0f, w->suspensionStiffness);
            info.m_wheelsDampingCompression = info.m_wheelsDampingRelaxation = std::max(0.0f, w->suspensionDamping);
            info.m_frictionSlip = std::max(0.0f, w->friction);
            info.m_maxSuspensionForce = 1e7f;  // the spring alone limits the load
            const float steer = std::isfinite(w->steerAngle) ? w->steerAngle : 0.0f;
            const float motor = std::isfinite(w->motorTorque) ? w->motorTorque : 0.0f;
            b->vehicle->setSteeringValue(glm::radians(steer), static_cast<int>(i));
            // The library drops a wheel's brake while it has any drive, so the two are weighed here:
            // a brake at least as strong as the motor holds the wheel, a weaker one takes its share
            // off the drive.
            const float brake = std::isfinite(w->brakeTorque) ? std::max(0.0f, w->brakeTorque) : 0.0f;
            const float drive = std::fabs(motor) <= brake ? 0.0f : std::copysign(std::fabs(motor) - brake, motor);
            b->vehicle->applyEngineForce(drive / radius, static_cast<int>(i));
            // The library takes the brake as the largest impulse per step: force times the step.
            b->vehicle->setBrake(drive == 0 ? brake / radius * static_cast<float>(dt) : 0.0f, static_cast<int>(i));
        }
    }
}

void PhysicsWorld::readWheels(double dt) {
    if (!hasVehicles_) return;  // vehicles are fitted only in syncWheels, which counts them
    for (BodyRec* b : wheelBodies_) {
        if (!b->vehicle) continue;
        for (size_t i = 0; i < b->wheelIds.size(); ++i) {
            WheelVolume* w = wheels_.at(b->wheelIds[i]).wheel.get();
            if (!w) continue;
            const btWheelInfo& info = b->vehicle->getWheelInfo(static_cast<int>(i));
            w->grounded_ = info.m_raycastInfo.m_isInContact;
            w->contactPoint_ = vec(info.m_raycastInfo.m_contactPointWS);
            w->contactNormal_ = vec(info.m_raycastInfo.m_contactNormalWS);
            w->rpm_ = static_cast<float>(info.m_deltaRotation / dt / (2 * glm::pi<double>()) * 60);
        }
    }
}

// ---- character movers ----

void PhysicsWorld::unbuildMover(MoverRec& m) {
    ++placementEpoch_;
    if (m.controller) world_->removeAction(m.controller.get());
    if (m.ghost) world_->removeCollisionObject(m.ghost.get());
    m.controller.reset();
    m.ghost.reset();
    m.shape.reset();
}

void PhysicsWorld::syncMovers() {
    for (auto it = movers_.begin(); it != movers_.end();) {
        MoverRec& m = *it->second;
        CharacterMover* c = m.mover.get();
        if (!c) {  // freed without its disable call
            unbuildMover(m);
            std::erase_if(moverByPtr_, [&m](const auto& e) { return e.second == &m; });
            it = movers_.erase(it);
            continue;
        }
        ++it;
        const float radius = size(c->radius);
        const Vec3 dims(radius, std::max(size(c->height), 2 * radius), std::isfinite(c->stepHeight) ? std::max(0.0f, c->stepHeight) : 0.0f);
        const Vec3 at = c->transform().position();
        if (!m.controller || dims != m.dims) {
            unbuildMover(m);  // raises placementEpoch_: a new object in the world
            m.dims = dims;
            // Built along Z: the controller turns its capsule from Z up to the Y up it is given.
            m.shape = std::make_unique<btCapsuleShapeZ>(dims.x, dims.y - 2 * dims.x);
            m.ghost = std::make_unique<btPairCachingGhostObject>();
            m.ghost->setCollisionShape(m.shape.get());
            m.ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            m.ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(at)));
            world_->addCollisionObject(m.ghost.get(), btBroadphaseProxy::CharacterFilter,
                                       btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                           btBroadphaseProxy::KinematicFilter);
            m.controller = std::make_unique<btKinematicCharacterController>(m.ghost.get(), m.shape.get(), dims.z, btVector3(0, 1, 0));
            m.controller->setGravity(btVector3(0, kGravity, 0));
            world_->addAction(m.controller.get());
            m.writtenPos = at;
        } else if (at != m.writtenPos) {
            m.controller->warp(bt(at));  // the game set the transform
            m.writtenPos = at;
        }
        const float slope = std::isfinite(c->slopeLimit) ? std::clamp(c->slopeLimit, 0.0f, 89.0f) : 45.0f;
        m.controller->setMaxSlope(glm::radians(slope));
        const Vec3& want = c->pending_;
        const bool finite = std::isfinite(want.x) && std::isfinite(want.y) && std::isfinite(want.z);
        const Vec3 step = finite ? want : Vec3(0, 0, 0);
        m.controller->setWalkDirection(bt(step));  // a displacement for this one step
        c->pending_ = Vec3(0, 0, 0);
    }
}

void PhysicsWorld::readMovers() {
    for (auto& [id, m] : movers_) {
        CharacterMover* c = m->mover.get();
        if (!c || !m->controller) continue;
        Transform& t = c->transform();
        t.setPosition(vec(m->ghost->getWorldTransform().getOrigin()));
        m->writtenPos = t.position();
        c->grounded_ = m->controller->onGround();
    }
}

void PhysicsWorld::poseFixed() {
    if (ownObjectsEpoch_ != placementEpoch_) {  // the volumes that are objects of their own, by id
        fixedOwn_.clear();
        followOwn_.clear();
        for (VolumeRec* r : volumeList_)
            if (r->object) (r->owner || r->key.trigger ? followOwn_ : fixedOwn_).push_back(r);
        ownObjectsEpoch_ = placementEpoch_;
        fixedDue_ = true;
    }
    // A pose is taken again only when a transform up the chain or the centre changed.
    const auto take = [](VolumeRec& r) -> const btTransform& {
        const Volume& v = *r.volume;
        if (!unchangedSince(v.object(), r.poseTime, true) || !sameBits(v.center, r.poseCenter)) {
            r.pose = PhysicsWorld::volumePoseOf(v);
            r.poseTime = Transform::stampNow();
            r.poseCenter = v.center;
        }
        return r.pose;
    };
    for (VolumeRec* r : followOwn_) r->object->setWorldTransform(take(*r));
    // Fixed solids rest like the library's own static objects, so that sleeping bodies on them
    // cost nothing; one that moved is checked against its neighbours in this step. With no
    // transform moved and no setting written since the last look, none moved.
    if (!fixedDue_ && Transform::lastPoseChange() <= fixedPoseSeen_ && PhysicsSettingChanges::count == fixedSettingsSeen_) return;
    bool anyMoved = false;
    for (VolumeRec* r : fixedOwn_) {
        const btTransform& pose = take(*r);
        const bool moved = !(pose == r->object->getWorldTransform());
        if (moved) r->object->setWorldTransform(pose);
        r->object->forceActivationState(moved ? ACTIVE_TAG : ISLAND_SLEEPING);
        anyMoved = anyMoved || moved;
    }
    fixedDue_ = anyMoved;
    fixedPoseSeen_ = Transform::stampNow();
    fixedSettingsSeen_ = PhysicsSettingChanges::count;
}

void PhysicsWorld::applyBodyInputs(double dt) {
    settleLive();
    for (BodyRec* b : live_) {
        if (!b->rb || !b->body) continue;
        if (b->resting) {  // asleep with zero velocities and nothing asking it to move
            if (!b->approachZero) b->approach = Vec3(0, 0, 0);
            b->approachZero = true;
            continue;
        }
        RigidBody& c = *b->body;
        btRigidBody& rb = *b->rb;
        const Vec3 force = c.force_, torque = c.torque_;
        c.force_ = c.torque_ = Vec3(0, 0, 0);
        if (b->key.kinematic) {
            c.velocitySet_ = c.angularSet_ = false;
            continue;
        }
        if (!rb.isActive() && !c.velocitySet_ && !c.angularSet_ && force == Vec3(0) && torque == Vec3(0)) {
            b->approach = Vec3(0, 0, 0);  // asleep: at rest, and nothing asks it to move
            b->approachZero = true;
            continue;
        }
        bool wake = false;
        if (c.velocitySet_) {
            rb.setLinearVelocity(bt(c.velocity_) * rb.getLinearFactor());
            c.velocitySet_ = false;
            wake = true;
        }
        if (c.angularSet_) {
            rb.setAngularVelocity(bt(c.angularVelocity_) * rb.getAngularFactor());
            c.angularSet_ = false;
            wake = true;
        }
        if (force != Vec3(0, 0, 0)) {
            rb.applyCentralForce(bt(force));
            wake = true;
        }
        if (torque != Vec3(0, 0, 0)) {
            rb.applyTorque(bt(torque));
            wake = true;
        }
        if (wake) rb.activate(true);
        if (c.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() / btScalar(1 + c.drag * dt));
        if (c.angularDrag > 0) rb.setAngularVelocity(rb.getAngularVelocity() / btScalar(1 + c.angularDrag * dt));
        b->approach = vec(rb.getLinearVelocity());
        b->approachZero = sameBits(b->approach, Vec3(0, 0, 0));
    }
}

void PhysicsWorld::writeBack() {
    settleLive();  // with the bodies the step woke
    for (BodyRec* b : live_) {
        if (!b->rb || !b->body) continue;
        btRigidBody& rb = *b->rb;
        // Still asleep: its zero velocities were written when it fell asleep, its pose stands.
        if (b->resting && !rb.isActive()) continue;
        RigidBody& c = *b->body;
        // A wheeled body reports the velocity it travelled with in this step.
        c.velocity_ = b->vehicle ? vec(static_cast<TrackedVehicle&>(*b->vehicle).travelled) : vec(rb.getLinearVelocity());
        c.angularVelocity_ = vec(rb.getAngularVelocity());
        b->restWritten = !b->key.kinematic && !b->vehicle && !rb.isActive() && c.velocity_ == Vec3(0) &&
                         c.angularVelocity_ == Vec3(0);
        if (b->key.kinematic) {
            b->approach = c.velocity_;  // known only once the step has seen the move
            b->approachZero = sameBits(b->approach, Vec3(0, 0, 0));
        }
        if (b->key.kinematic || !rb.isActive()) continue;
        const btTransform& pose = rb.getWorldTransform();
        const Quat rot = quat(pose.getRotation());
        Transform& t = c.transform();
        t.setRotation(rot);
        t.setPosition(vec(pose.getOrigin()) - rot * b->comLocal);
        b->writtenPos = t.position();
        b->writtenRot = t.rotation();
        b->writtenTime = written(*b);
    }
}

// ---- events ----

PhysicsWorld::VolumeRec* PhysicsWorld::volumeAt(const btCollisionObject* o, int childIndex) const {
    if (o->getUserIndex() == kVolumeTag) return static_cast<VolumeRec*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyTag) return nullptr;
    auto* b = static_cast<BodyRec*>(o->getUserPointer());
    if (childIndex >= 0 && static_cast<size_t>(childIndex) < b->solids.size()) return b->solids[childIndex];
    return b->solids.size() == 1 ? b->solids[0] : nullptr;
}

namespace {

// Runs `call` on every enabled component of `o` (the list is taken first: a call may add or remove).
template <class Fn>
void deliver(SceneObject& o, const char* what, Fn call) {
    std::vector<Ref<Component>> comps;
    for (size_t i = 0; i < o.componentCount(); ++i) comps.emplace_back(o.component(i));
    for (auto& ref : comps)
        if (Component* c = ref.get(); c && c->activeAndEnabled()) engine().guarded(what, c, [&] { call(*c); });
}

}  // namespace

namespace {

template <class List, class Key>
bool contains(const List& sorted, const Key& k) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), k, [](const auto& e, const Key& key) { return e.first < key; });
    return it != sorted.end() && it->first == k;
}

}  // namespace

const uint64_t* PhysicsWorld::touchStamp(const btCollisionObject* o) {
    if (o->getUserIndex() == kBodyTag) return &static_cast<BodyRec*>(o->getUserPointer())->touchedAt;
    if (o->getUserIndex() == kVolumeTag) return &static_cast<VolumeRec*>(o->getUserPointer())->touchedAt;
    return nullptr;
}

void PhysicsWorld::touch(const btCollisionObject* o) {
    ++touches_;
    if (const uint64_t* at = touchStamp(o)) *const_cast<uint64_t*>(at) = collects_;
}

bool PhysicsWorld::pairsOne(const btCollisionObject* o) const {
    return o->getUserIndex() != kBodyTag || static_cast<const BodyRec*>(o->getUserPointer())->solids.size() <= 1;
}

void PhysicsWorld::collectAndDeliver() {
    // The narrow phase looked at nothing, no manifold was made, released or emptied and nothing was
    // placed or taken out since the last collect: every manifold holds the points it held then, so
    // the lists would come out the same and no event is due. The collect is left out altogether
    // (its count too, so the next one sees the pairs kept as if by the last step).
    if (touches_ == touchesSeen_ && manifoldChanges_ == manifoldsSeen_ && placementEpoch_ == placementSeen_) return;
    touchesSeen_ = touches_;
    placementSeen_ = placementEpoch_;
    std::vector<std::pair<PairKey, Touch>>& overlaps = overlapsNext_;
    std::vector<std::pair<PairKey, Touch>>& contacts = contactsNext_;
    overlaps.clear();
    contacts.clear();
    ++collects_;
    // Keeps a's side first (the smaller id); returns false for pairs the rules leave out.
    const auto pairOf = [](VolumeRec*& a, VolumeRec*& b, bool& flip, bool& trigger) {
        if (!a || !b || a == b || a->owner == b->owner) return false;  // two fixed ones, or one body
        trigger = a->key.trigger || b->key.trigger;
        if (!trigger && !((a->owner && !a->owner->key.kinematic) || (b->owner && !b->owner->key.kinematic))) return false;
        flip = a->id > b->id;
        if (flip) std::swap(a, b);
        return true;
    };
    const int n = dispatcher_->getNumManifolds();
    if (manifoldPairs_.size() < static_cast<size_t>(n)) manifoldPairs_.resize(n);
    // No manifold made, released or emptied since the last collect: the same ones, in the same order.
    const bool sameManifolds = manifoldChanges_ == manifoldsSeen_;
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        ManifoldPair& mp = manifoldPairs_[i];
        if (sameManifolds && mp.manifold == m && mp.epoch == placementEpoch_) {
            if (mp.kind == ManifoldPair::Skip) continue;  // names no pair the rules count
            // A pair kept in the last step whose objects the narrow phase left alone holds the
            // same points: it goes on counting without a look at the manifold.
            if (mp.kind == ManifoldPair::Pair && mp.keptAt + 1 == collects_ && *mp.touched0 + 1 < collects_ &&
                *mp.touched1 + 1 < collects_) {
                mp.keptAt = collects_;
                (mp.trigger ? overlaps : contacts).push_back({mp.key, Touch{&m->getContactPoint(0), mp.flip, true}});
                continue;
            }
        }
        // What the manifold's objects name is kept until the manifold or the placing changes.
        if (mp.manifold != m || mp.body0 != m->getBody0() || mp.body1 != m->getBody1() || mp.epoch != placementEpoch_) {
            mp = ManifoldPair{ManifoldPair::Points, m, m->getBody0(), m->getBody1(), placementEpoch_};
            if (pairsOne(m->getBody0()) && pairsOne(m->getBody1())) {
                VolumeRec* a = volumeAt(m->getBody0(), -1);
                VolumeRec* b = volumeAt(m->getBody1(), -1);
                mp.kind = pairOf(a, b, mp.flip, mp.trigger) ? ManifoldPair::Pair : ManifoldPair::Skip;
                if (mp.kind == ManifoldPair::Pair) {
                    mp.key = PairKey{a->id, b->id};
                    mp.touched0 = touchStamp(m->getBody0());
                    mp.touched1 = touchStamp(m->getBody1());
                }
            }
        }
        const int points = m->getNumContacts();
        if (points == 0) continue;
        if (mp.kind == ManifoldPair::Skip) continue;
        if (mp.kind == ManifoldPair::Pair) {
            // The usual manifold names one pair: a pair already counting needs no look at its points.
            // Touching points first: they decide most pairs without a look-up.
            // A pair this manifold kept in the last step is in the last list: it goes on counting.
            bool deep = mp.keptAt + 1 == collects_;
            for (int j = 0; j < points && !deep; ++j) deep = m->getContactPoint(j).getDistance() <= 0;
            if (!deep) deep = contains(mp.trigger ? overlaps_ : contacts_, mp.key);
            if (deep) mp.keptAt = collects_;  // a deep entry is always kept
            (mp.trigger ? overlaps : contacts).push_back({mp.key, Touch{&m->getContactPoint(0), mp.flip, deep}});
            continue;
        }
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            VolumeRec* a = volumeAt(m->getBody0(), pt.m_index0);
            VolumeRec* b = volumeAt(m->getBody1(), pt.m_index1);
            bool flip = false, trigger = false;
            if (!pairOf(a, b, flip, trigger)) continue;
            auto& list = trigger ? overlaps : contacts;
            const PairKey key{a->id, b->id};
            const bool deep = pt.getDistance() <= 0;
            if (!list.empty() && list.back().first == key) list.back().second.deep = list.back().second.deep || deep;
            else list.push_back({key, Touch{&pt, flip, deep}});
        }
    }
    // One entry per pair (the library's order of points is the same on every run). A pair starts when its shapes
    // meet and lasts while the library keeps its contact points (a few centimetres apart), so a
    // resting pair does not flicker.
    const auto settle = [](std::vector<std::pair<PairKey, Touch>>& now, const std::vector<std::pair<PairKey, Touch>>& before,
                           SortMemo& memo) {
        // Sorted by pair. The arrangement a sort gives (of equal pairs too) follows from the keys
        // alone, so the same keys in the same order as last step take last step's order.
        const bool same = memo.keys.size() == now.size() &&
                          std::equal(now.begin(), now.end(), memo.keys.begin(), [](const auto& e, const PairKey& k) { return e.first == k; });
        if (!same) {
            memo.keys.resize(now.size());
            for (size_t i = 0; i < now.size(); ++i) memo.keys[i] = now[i].first;
            memo.order.resize(now.size());
            std::iota(memo.order.begin(), memo.order.end(), 0u);
            std::sort(memo.order.begin(), memo.order.end(), [&memo](uint32_t x, uint32_t y) { return memo.keys[x] < memo.keys[y]; });
        }
        memo.sorted.resize(now.size());
        for (size_t i = 0; i < now.size(); ++i) memo.sorted[i] = now[memo.order[i]];
        std::swap(now, memo.sorted);
        size_t out = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            if (out > 0 && now[out - 1].first == now[i].first) {
                now[out - 1].second.deep = now[out - 1].second.deep || now[i].second.deep;
                continue;
            }
            now[out++] = now[i];
        }
        now.resize(out);
        std::erase_if(now, [&](const auto& e) { return !e.second.deep && !contains(before, e.first); });
    };
    manifoldsSeen_ = manifoldChanges_;
    settle(overlaps, overlaps_, overlapSort_);
    settle(contacts, contacts_, contactSort_);

    struct Event {
        enum Kind { Exit, Enter, Collide } kind;
        Ref<Volume> a, b;
        Vec3 point{0, 0, 0};
        Vec3 normal{0, 0, 0};  // from b to a
    };
    std::vector<Event> events;
    // Contact points are read now: a call below may remove objects and their manifolds.
    const auto event = [this](Event::Kind kind, const PairKey& k, const Touch* t) {
        Event e{kind, Ref<Volume>(volumes_.at(k.first)->volume), Ref<Volume>(volumes_.at(k.second)->volume)};
        if (t) {
            e.point = vec(t->point->getPositionWorldOnB());
            e.normal = vec(t->point->m_normalWorldOnB) * (t->flip ? -1.0f : 1.0f);
        }
        return e;
    };
    // Both lists of each kind are sorted by pair: one walk finds what ended and what began.
    const auto missing = [](const std::vector<std::pair<PairKey, Touch>>& from, const std::vector<std::pair<PairKey, Touch>>& in,
                            const auto& fn) {
        // At rest both lists hold the same pairs: one plain pass shows nothing is missing.
        if (from.size() == in.size() &&
            std::equal(from.begin(), from.end(), in.begin(), [](const auto& x, const auto& y) { return x.first == y.first; }))
            return;
        auto it = in.begin();
        for (auto& e : from) {
            while (it != in.end() && it->first < e.first) ++it;
            if (it == in.end() || it->first != e.first) fn(e);
        }
    };
    missing(overlaps_, overlaps, [&](const auto& e) { events.push_back(event(Event::Exit, e.first, nullptr)); });
    missing(overlaps, overlaps_, [&](const auto& e) { events.push_back(event(Event::Enter, e.first, &e.second)); });
    missing(contacts, contacts_, [&](const auto& e) { events.push_back(event(Event::Collide, e.first, &e.second)); });
    std::swap(overlaps_, overlaps);
    std::swap(contacts_, contacts);

    for (Event& e : events) {
        // Each side hears of the other; a side disabled by an earlier call hears nothing more.
        for (int side = 0; side < 2; ++side) {
            Volume* self = (side == 0 ? e.a : e.b).get();
            Volume* other = (side == 0 ? e.b : e.a).get();
            if (!self || !other || !volumeByPtr_.count(self) || !volumeByPtr_.count(other)) break;
            if (e.kind == Event::Collide) {
                const BodyRec* mine = volumeByPtr_.at(self)->owner;
                const BodyRec* theirs = volumeByPtr_.at(other)->owner;
                Collision col;
                col.other = other;
                col.otherBody = theirs ? theirs->body.get() : nullptr;
                col.point = e.point;
                col.normal = side == 0 ? e.normal : -e.normal;
                col.relativeVelocity = (mine ? mine->approach : Vec3(0)) - (theirs ? theirs->approach : Vec3(0));
                deliver(self->object(), "onCollisionEnter", [&](Component& c) { c.onCollisionEnter(col); });
            } else if (e.kind == Event::Enter) {
                deliver(self->object(), "onTriggerEnter", [&](Component& c) {
                    if (Volume* o = (side == 0 ? e.b : e.a).get()) c.onTriggerEnter(*o);
                });
            } else {
                deliver(self->object(), "onTriggerExit", [&](Component& c) {
                    if (Volume* o = (side == 0 ? e.b : e.a).get()) c.onTriggerExit(*o);
                });
            }
        }
    }
}

void PhysicsWorld::physicsStep(double dt) {
    if (stepping_ || dt <= 0) return;
    stepping_ = true;
    syncVolumes();
    syncBodies();
    if (!wheels_.empty() || hasVehicles_) syncWheels(dt);
    if (!movers_.empty()) syncMovers();
    poseFixed();
    applyBodyInputs(dt);
    world_->stepSimulation(static_cast<btScalar>(dt), 0);
    writeBack();
    pruneLive();
    readWheels(dt);
    readMovers();
    stepping_ = false;
    collectAndDeliver();
}

}  // namespace bh

// ---- queries ----

namespace bh {

namespace {

bool atOrBelow(const SceneObject* o, const SceneObject* top) {
    for (; o; o = o->parent())
        if (o == top) return true;
    return false;
}

}  // namespace

float PhysicsWorld::sphereCast(const Vec3& from, const Vec3& to, float radius, const SceneObject* skip) const {
    const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
    if ((b - a).length2() < 1e-12f || radius <= 0) return 1;
    // Leaves out triggers, character capsules and whatever belongs to `skip`, before the exact test.
    struct Nearest : btCollisionWorld::ClosestConvexResultCallback {
        const SceneObject* skip;
        Nearest(const btVector3& f, const btVector3& t, const SceneObject* s) : ClosestConvexResultCallback(f, t), skip(s) {}
        const SceneObject* owner(const btCollisionObject* o) const {
            if (o->getUserIndex() == kBodyTag) return static_cast<const BodyRec*>(o->getUserPointer())->object;
            if (o->getUserIndex() == kVolumeTag) {
                const Volume* v = static_cast<const VolumeRec*>(o->getUserPointer())->volume.get();
                return v ? &v->object() : nullptr;
            }
            return nullptr;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (!o->hasContactResponse()) return false;
            const SceneObject* so = owner(o);
            if (!so || (skip && atOrBelow(so, skip))) return false;
            return ClosestConvexResultCallback::needsCollision(proxy);
        }
    } hit(a, b, skip);
    btSphereShape sphere(radius);
    btTransform start, end;
    start.setIdentity();
    end.setIdentity();
    start.setOrigin(a);
    end.setOrigin(b);
    world_->convexSweepTest(&sphere, start, end, hit);
    return hit.hasHit() ? static_cast<float>(hit.m_closestHitFraction) : 1.0f;
}

}  // namespace bh
