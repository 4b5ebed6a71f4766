/*
 * Keeps a tree in which each object owns its children and components, and derives world poses by
 * walking up to the root. Transform setters store local values and take a new stamp from the
 * shared counter; the cached world matrix and rotation are reused while no transform on the chain
 * has a newer stamp. World setters convert into the parent's space and end in the local setters.
 * Whether an object is live or a template is read at its root, so it follows the object's place in
 * the tree. Changes to active flags, enabled flags and components reach the engine only for live
 * objects, after the new state is stored.
 */
#include "platform/engine/object.h"

#include <algorithm>

#include "platform/engine/registry.h"
#include "platform/engine/world.h"

namespace bh {

// ---- Transform ----

void Transform::setLocalRotation(const Quat& q) {
    const float len = glm::length(q);
    // A quaternion of almost no length has no direction to normalize and becomes the identity.
    const Quat r = len > 1e-12f ? q / len : Quat(1, 0, 0, 0);
    if (std::memcmp(&r, &localRotation_, sizeof r) == 0) return;  // unchanged: keeps the stamp
    localRotation_ = r;
    posed();
}

bool Transform::worldValid(uint64_t at) const {
    // Needed because lastPose_ also starts at 0, so an empty cache would pass the next test until
    // something moves.
    if (at == 0) return false;
    if (lastPose_ <= at) return true;  // nothing moved anywhere since
    // Something moved, but perhaps elsewhere: a value taken at 12 survives a change stamped 15 if
    // this chain's stamps are 4 and 9.
    for (const SceneObject* o = owner_; o; o = o->parent())
        if (o->transform().poseStamp_ > at) return false;
    return true;
}

Mat4 Transform::localToWorld() const {
    if (worldValid(worldMatrixAt_)) return worldMatrix_;
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    if (SceneObject* p = owner_->parent()) local = p->transform().localToWorld() * local;
    worldMatrix_ = local;
    // Nothing above changes a transform, so the counter still matches the value; a later change
    // takes a higher stamp and makes it stale.
    worldMatrixAt_ = stampCounter_;
    return local;
}

Vec3 Transform::position() const {
    // Uses the parent's matrix only, since an object's own rotation and scale do not move its
    // origin.
    if (SceneObject* p = owner_->parent()) return p->transform().transformPoint(localPosition_);
    return localPosition_;
}

void Transform::setPosition(const Vec3& world) {
    if (SceneObject* p = owner_->parent()) setLocalPosition(p->transform().inverseTransformPoint(world));
    else setLocalPosition(world);
}

Quat Transform::rotation() const {
    SceneObject* p = owner_->parent();
    if (!p) return localRotation_;
    if (worldValid(worldRotationAt_)) return worldRotation_;
    worldRotation_ = glm::normalize(p->transform().rotation() * localRotation_);
    worldRotationAt_ = stampCounter_;
    return worldRotation_;
}

void Transform::setRotation(const Quat& world) {
    // Takes the parent's turn off the left: under a parent yawed 90 degrees, a world yaw of 120 is
    // stored as 30.
    if (SceneObject* p = owner_->parent()) setLocalRotation(glm::inverse(p->transform().rotation()) * world);
    else setLocalRotation(world);
}

Vec3 Transform::worldScale() const {
    if (SceneObject* p = owner_->parent()) return p->transform().worldScale() * localScale_;
    return localScale_;
}

Vec3 Transform::transformPoint(const Vec3& local) const { return Vec3(localToWorld() * Vec4(local, 1.0f)); }

Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
    return Vec3(glm::inverse(localToWorld()) * Vec4(world, 1.0f));
}

void Transform::lookAt(const Vec3& target, const Vec3& up) {
    const Vec3 dir = target - position();
    // A target at the object's own position gives no direction, so the rotation stays.
    if (glm::length(dir) < 1e-7f) return;
    setRotation(quatLookRotation(dir, up));
}

void Transform::rotateWorld(const Vec3& axis, float degrees) {
    // Multiplying on the left turns about world axes; rotateLocal multiplies on the right to turn
    // about the object's own.
    setRotation(quatAngleAxis(degrees, axis) * rotation());
}

void Transform::rotateLocal(const Vec3& axis, float degrees) {
    setLocalRotation(localRotation_ * quatAngleAxis(degrees, axis));
}

// ---- SceneObject ----

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

SceneObject::~SceneObject() {
    // Children first, then components, so that nothing points at a freed parent.
    children_.clear();
    // Both clears are explicit because members are destroyed in reverse order of declaration,
    // which would free the components before the children.
    components_.clear();
}

SceneObject& SceneObject::root() const {
    const SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return const_cast<SceneObject&>(*o);
}

bool SceneObject::isTemplate() const { return root().template_; }

bool SceneObject::live() const {
    const SceneObject& r = root();
    return r.inWorld_ && !r.template_;
}

bool SceneObject::activeInTree() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (!o->active_) return false;
        // Only the root's template flag counts, the same one isTemplate() reads.
        if (!o->parent_ && o->template_) return false;
    }
    return true;
}

void SceneObject::setActive(bool active) {
    if (active_ == active) return;
    // Taken before the flag changes, so the engine can compare the old state with the new.
    const bool was = activeInTree();
    active_ = active;
    // The active flag counts as structure, so values cached by structure stamp go stale too.
    transform_.restructured();
    if (live() && Engine::exists()) Engine::get().activationChanged(*this, was);
}

SceneObject* SceneObject::findChild(const std::string& name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

SceneObject* SceneObject::findPath(const std::string& path) const {
    const SceneObject* o = this;
    size_t pos = 0;
    while (o && pos <= path.size()) {
        size_t next = path.find('/', pos);
        std::string step = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // Empty steps are skipped: "/A//B" finds the same object as "A/B", and "" gives this
        // object.
        if (!step.empty()) o = o->findChild(step);
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return const_cast<SceneObject*>(o);
}

int SceneObject::siblingIndex() const {
    if (parent_) {
        for (size_t i = 0; i < parent_->children_.size(); ++i)
            if (parent_->children_[i].get() == this) return static_cast<int>(i);
        return -1;
    }
    if (Engine::exists()) {
        auto roots = Engine::get().roots();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i] == this) return static_cast<int>(i);
    }
    return -1;
}

void SceneObject::attachChild(std::unique_ptr<SceneObject> c, int index) {
    c->parent_ = this;
    c->transform_.restructured();
    // A negative index or one past the last child appends; index 1 among three children inserts
    // before the second.
    if (index < 0 || static_cast<size_t>(index) >= children_.size()) children_.push_back(std::move(c));
    else children_.insert(children_.begin() + index, std::move(c));
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
    if (parent == parent_) return;
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // World pose, activity and root flags all depend on the old chain, so they are read before the
    // object is detached.
    const Vec3 pos = transform_.position();
    const Quat rot = transform_.rotation();
    const Vec3 scale = transform_.worldScale();
    const bool wasActive = activeInTree();
    const bool wasLive = live();
    const bool wasKept = persistent();

    std::unique_ptr<SceneObject> self;
    if (parent_) {
        auto& siblings = parent_->children_;
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
        // From here until it is attached again, `self` alone owns this object; returning early in
        // between would destroy it.
        self = std::move(*it);
        siblings.erase(it);
        parent_ = nullptr;
    } else if (Engine::exists()) {
        self = Engine::get().takeRoot(*this);
    }
    if (!self) return;  // not owned by anything we know: leave it alone

    if (parent) {
        parent->attachChild(std::move(self));
    } else {
        // An object taken out of a kept hierarchy stays kept, as a root of its own.
        inWorld_ = wasLive;
        // Both flags are read at the root only, so a child that becomes a root must carry over
        // what its old root said.
        persistent_ = wasKept;
        Engine::get().addRoot(std::move(self), wasKept);
    }
    transform_.restructured();  // a new chain up to the root
    if (keepWorld) {
        // Position and rotation are converted through the new parent, so this must follow the
        // attachment.
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        if (parent_) {
            const Vec3 ps = parent_->transform().worldScale();
            // Divides out the parent's scale per axis: world scale 6 under a parent of 2 is stored
            // as 3. An axis where the parent's scale is 0 takes the world scale unchanged.
            transform_.setLocalScale(Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                                          ps.z != 0 ? scale.z / ps.z : scale.z));
        } else {
            transform_.setLocalScale(scale);
        }
    }
    if (live() && Engine::exists() && wasActive != activeInTree())
        Engine::get().activationChanged(*this, wasActive);
}

Component* SceneObject::addComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // Owner and type are set before componentAdded, so the engine receives a component that
    // already knows both.
    raw->object_ = this;
    if (!raw->type_) raw->type_ = Registry::get().typeOf(*raw);
    components_.push_back(std::move(c));
    if (live() && Engine::exists()) Engine::get().componentAdded(*raw);
    return raw;
}

Component* SceneObject::getComponent(const TypeInfo& type) const {
    for (auto& c : components_)
        if (type.instanceOf(c.get())) return c.get();
    return nullptr;
}

std::string SceneObject::path() const {
    std::string p;
    // Walks upwards, so each name goes in front of those found before: "/Sub", then "/Child/Sub".
    for (const SceneObject* o = this; o; o = o->parent_) p = "/" + o->name_ + p;
    return p;
}

// ---- Component ----

Component::~Component() = default;

const std::string& Component::typeName() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string unknown = "Component";
    return type_ ? type_->name : unknown;
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (object_ && object_->live() && Engine::exists()) Engine::get().componentEnabledChanged(*this);
}

void Component::startRoutine(Routine routine) { Engine::get().startRoutine(*this, std::move(routine)); }
void Component::stopRoutines() { Engine::get().stopRoutines(*this); }
void Component::callAfter(double seconds, std::function<void()> fn) {
    // The interval -1 marks a call that runs once; callRepeating passes a real interval through
    // the same engine function.
    Engine::get().callAfter(*this, seconds, -1, std::move(fn));
}
void Component::callRepeating(double first, double interval, std::function<void()> fn) {
    Engine::get().callAfter(*this, first, interval, std::move(fn));
}
void Component::cancelCalls() { Engine::get().cancelCalls(*this); }

}  // namespace bh
