// Scene objects, their transforms and components.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"

namespace bh {

class Component;
class SceneObject;
struct TypeInfo;
class Volume;
struct Collision;

/// Copies a hierarchy with its components; references inside it are pointed into the copy.
/// The copy is detached: not part of the running game until the engine places it.
std::unique_ptr<SceneObject> cloneHierarchy(const SceneObject& src);

/// Position, rotation and scale of a scene object relative to its parent; world pose derived.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}

    SceneObject& object() const { return *owner_; }

    const Vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const Vec3& p) {
        if (std::memcmp(&p, &localPosition_, sizeof p) == 0) return;
        localPosition_ = p;
        posed();
    }
    const Quat& localRotation() const { return localRotation_; }
    void setLocalRotation(const Quat& q);
    const Vec3& localScale() const { return localScale_; }
    void setLocalScale(const Vec3& s) {
        if (std::memcmp(&s, &localScale_, sizeof s) == 0) return;
        localScale_ = s;
        restructured();
    }

    /// Local Euler angles in degrees, each in [0, 360) (Ry * Rx * Rz).
    Vec3 localEuler() const { return eulerFromQuat(localRotation_); }
    void setLocalEuler(const Vec3& degrees) { setLocalRotation(quatFromEuler(degrees)); }

    Vec3 position() const;
    void setPosition(const Vec3& world);
    Quat rotation() const;
    void setRotation(const Quat& world);
    Vec3 euler() const { return eulerFromQuat(rotation()); }
    void setEuler(const Vec3& degrees) { setRotation(quatFromEuler(degrees)); }
    void setPositionAndRotation(const Vec3& p, const Quat& q) {
        setPosition(p);
        setRotation(q);
    }
    /// World scale ignoring shear (product of the local scales up the chain).
    Vec3 worldScale() const;

    /// Local-to-world matrix.
    Mat4 localToWorld() const;
    Vec3 transformPoint(const Vec3& local) const;
    Vec3 inverseTransformPoint(const Vec3& world) const;
    Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }

    /// Turns the object so that its forward points at `target`, its up as close to `up` as it can be.
    void lookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));
    /// Rotates by Euler angles (degrees) about the object's own axes.
    void rotate(const Vec3& eulerDegrees) { setLocalRotation(localRotation_ * quatFromEuler(eulerDegrees)); }
    /// Rotates by `degrees` about an axis given in world space, through the object's position.
    void rotateWorld(const Vec3& axis, float degrees);
    /// Rotates by `degrees` about an axis given in the object's own space.
    void rotateLocal(const Vec3& axis, float degrees);
    void translate(const Vec3& worldDelta) { setPosition(position() + worldDelta); }

    // Change stamps, so that values derived from the chain of transforms up to the root (world
    // poses, scales, the body a volume belongs to) can be cached. Each change takes the next value
    // of one counter shared by all transforms. A value derived when stampNow() read T is still
    // valid while every transform from the object up to its root has a stamp <= T, which holds
    // for every chain while the last change anywhere is <= T.
    /// Last change of the local position, rotation or scale, or of the parent.
    uint64_t poseStamp() const { return poseStamp_; }
    /// Last change of the local scale or the parent, or of the object's active flag.
    uint64_t structureStamp() const { return structureStamp_; }
    /// The counter's current value.
    static uint64_t stampNow() { return stampCounter_; }
    /// The latest poseStamp / structureStamp of any transform (a new transform joins a chain only
    /// by a change of parent, so its own first stamp does not count here).
    static uint64_t lastPoseChange() { return lastPose_; }
    static uint64_t lastStructureChange() { return lastStructure_; }

private:
    friend class SceneObject;
    void posed() { poseStamp_ = lastPose_ = ++stampCounter_; }
    void restructured() { poseStamp_ = structureStamp_ = lastPose_ = lastStructure_ = ++stampCounter_; }
    // Whether a world value taken at stamp `at` still holds (see the stamps above).
    bool worldValid(uint64_t at) const;

    // The game runs on one thread.
    inline static uint64_t stampCounter_ = 0;
    inline static uint64_t lastPose_ = 0;
    inline static uint64_t lastStructure_ = 0;
    SceneObject* owner_;
    uint64_t poseStamp_ = ++stampCounter_;  // a new transform counts as changed
    uint64_t structureStamp_ = poseStamp_;
    // The last world matrix and rotation worked out, with the stamps they were taken at (0: none),
    // so that objects sharing a chain, or read again while it is unchanged, do not redo it.
    mutable Mat4 worldMatrix_{1.0f};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable uint64_t worldMatrixAt_ = 0;
    mutable uint64_t worldRotationAt_ = 0;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
};

/// A node of a scene: name, tag, active flag, ordered children, a transform and components.
class SceneObject : public Lifetime {
public:
    explicit SceneObject(std::string name = "Object");
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }

    /// The object's own flag.
    bool activeFlag() const { return active_; }
    /// Active itself and every ancestor active (and not a template).
    bool activeInTree() const;
    /// Changes the own flag; components below get their creation, enable and disable calls.
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    SceneObject* parent() const { return parent_; }
    SceneObject& root() const;
    size_t childCount() const { return children_.size(); }
    SceneObject* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    /// The first child with that name, or nullptr.
    SceneObject* findChild(const std::string& name) const;
    /// Steps down a path of child names separated by '/', or nullptr.
    SceneObject* findPath(const std::string& path) const;
    /// Moves the object under `parent` (nullptr: a root of its scene). Keeps the world pose when
    /// `keepWorld` is true, else keeps the local values.
    void setParent(SceneObject* parent, bool keepWorld = true);
    /// Index among its parent's children (or among the roots of its scene).
    int siblingIndex() const;

    // Components.
    template <class T>
    T* addComponent();
    Component* addComponent(std::unique_ptr<Component> c);
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    /// First component of T on this object or any descendant (inactive ones included when asked).
    template <class T>
    T* findComponentBelow(bool includeInactive = false) const;
    template <class T>
    T* findComponentAbove() const;
    /// First component whose registered type is `type` (or derives from it).
    Component* getComponent(const TypeInfo& type) const;
    size_t componentCount() const { return components_.size(); }
    Component* component(size_t i) const { return i < components_.size() ? components_[i].get() : nullptr; }

    /// Kept across scene loads (set through `Engine::keepAcrossLoads`).
    bool persistent() const { return root().persistent_; }
    bool isTemplate() const;
    /// Part of the running game: its components get their calls.
    bool live() const;
    bool destroyRequested() const { return destroyRequested_; }

    /// Path from its root: "/Root/Child/Sub".
    std::string path() const;

private:
    friend class Engine;
    friend class Content;
    void attachChild(std::unique_ptr<SceneObject> c, int index = -1);
    std::unique_ptr<SceneObject> detachFromParent();
    void propagateActivation(bool wasActive);

    std::string name_;
    std::string tag_;  // empty: no tag
    bool active_ = true;
    bool persistent_ = false;
    bool template_ = false;
    bool inWorld_ = false;  // roots only: part of the running game (not being built, not a template)
    bool destroyRequested_ = false;
    Transform transform_{*this};
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

/// A behaviour attached to a scene object. Override the calls it needs.
///
/// Order of calls: `onCreate` once when its object first becomes active (even if the component is
/// disabled); `onEnable` whenever it becomes enabled with its object active; `onStart` once before
/// its first frame, only while enabled; then per frame `onPhysicsStep` (each 0.02 s of scaled time),
/// `onUpdate`, `onAfterUpdate`; `onDisable` when it stops being active and enabled; `onDestroy` when
/// it is destroyed (only if it was created). Loading a scene makes every `onCreate` of that scene
/// before any `onStart`.
class Component : public Lifetime {
public:
    Component() = default;
    Component(const Component& o) : Lifetime(o), enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    SceneObject& object() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    const std::string& name() const { return object_->name(); }
    const TypeInfo* type() const { return type_; }
    const std::string& typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool activeAndEnabled() const { return enabled_ && object_ && object_->activeInTree(); }

    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void onPhysicsStep() {}
    virtual void onUpdate() {}
    virtual void onAfterUpdate() {}
    virtual void onTriggerEnter(Volume& /*other*/) {}
    virtual void onTriggerExit(Volume& /*other*/) {}
    virtual void onCollisionEnter(const Collision& /*collision*/) {}
    /// The application went to the background (true) or came back (false).
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Timed work, in game time; all of it ends when the object is deactivated or destroyed.
    /// Runs the routine at once up to its first wait.
    void startRoutine(Routine routine);
    /// Ends every routine of this component.
    void stopRoutines();
    /// Runs `fn` after `seconds` of game time.
    void callAfter(double seconds, std::function<void()> fn);
    /// Runs `fn` after `first` seconds and then every `interval` seconds.
    void callRepeating(double first, double interval, std::function<void()> fn);
    /// Cancels the delayed and repeating calls of this component.
    void cancelCalls();

private:
    friend class Engine;
    friend class SceneObject;
    friend class Content;
    friend struct Registry;
    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable delivered and not yet matched by onDisable
    uint32_t callEpoch_ = 0;      // raised when its delayed calls are cancelled
};

// ---- templates ----

template <class T>
T* SceneObject::addComponent() {
    return static_cast<T*>(addComponent(std::make_unique<T>()));
}

template <class T>
T* SceneObject::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::findComponentBelow(bool includeInactive) const {
    if (!includeInactive && !activeInTree()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
        if (auto* t = ch->findComponentBelow<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* SceneObject::findComponentAbove() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
}

}  // namespace bh
