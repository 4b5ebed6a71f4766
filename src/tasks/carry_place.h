// Carry-and-place tasks: items taken up by the forks, blocks carried into a truck, pillars set into
// their sockets, the wooden block brought to the hut, spots the vehicle drives onto, and the pick
// spot with its button.
#pragma once

#include "platform/engine.h"
#include "tasks/task_setup.h"

namespace bh {

/// An item lying in the map that the forks ("Lifter") take up: it shows the carried copy, child
/// `liftedChild()` of the lifter, and reveals the drop place. The four item kinds differ only in
/// which child of the lifter they show.
class ForkItem : public TaskMechanism {
public:
    Ref<SceneObject> DropPlace;
    Ref<SceneObject> Arrow;
    bool Picked = false;

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;

protected:
    virtual size_t liftedChild() const = 0;
    template <class T>
    static void describeItem(TypeBuilder<T>& t) {
        t.template field<Ref<SceneObject>>("DropPlace", &T::DropPlace);
        t.template field<Ref<SceneObject>>("Arrow", &T::Arrow);
        t.template field<bool>("Picked", &T::Picked);
    }
};

class Plank_Trigger : public ForkItem {
public:
    static void describe(TypeBuilder<Plank_Trigger>& t) { describeItem(t); }
    size_t liftedChild() const override { return 0; }
};

class Fence_Detector : public ForkItem {
public:
    static void describe(TypeBuilder<Fence_Detector>& t) { describeItem(t); }
    size_t liftedChild() const override { return 1; }
};

class Bridge_detector : public ForkItem {
public:
    static void describe(TypeBuilder<Bridge_detector>& t) { describeItem(t); }
    size_t liftedChild() const override { return 2; }
};

class bridge_name_plate : public ForkItem {
public:
    static void describe(TypeBuilder<bridge_name_plate>& t) { describeItem(t); }
    size_t liftedChild() const override { return 3; }
};

/// A spot the vehicle drives onto: it snaps the vehicle onto the spot, holds it and completes the
/// level 1 s later. Child 0 is the spot's marker.
class TriggerComplete : public TaskMechanism {
public:
    /// Switched on when the spot first becomes active.
    Ref<SceneObject> currentObject;

    void onCreate() override;
    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<TriggerComplete>& t);

private:
    Routine LevelCompleteCall();
};

/// The drop marker at the hut: a "WoodBlock" brought into it is shown placed; the level completes 4 s
/// later.
class HutDropPlace : public TaskMechanism {
public:
    Ref<SceneObject> PlaceObject;
    Ref<SceneObject> TractorCam;
    Ref<SceneObject> AnimCam;
    bool useCamera = false;

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<HutDropPlace>& t);

private:
    Routine lvl_Complete();
};

/// A pick spot: the vehicle arriving is held still and the pick button appears.
class PickupTreeScript : public TaskMechanism {
public:
    Ref<SceneObject> PickButton;

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<PickupTreeScript>& t);
};

/// The action of a pick spot's button ("Pick"): the load lying at the spot goes onto the vehicle
/// (shown as its carried copy), the vehicle is released, the button hides and the drop place shows.
class LoadOntoForks : public TaskMechanism {
public:
    /// The load lying at the spot, hidden when picked.
    Ref<SceneObject> load;
    /// The carried copy on the vehicle, shown when picked (unset: a child of the forks, below).
    Ref<SceneObject> carried;
    /// Without `carried`: which child of the active "Lifter" is the carried copy.
    int lifterChild = 0;
    /// Where the load is to go, shown when picked (optional).
    Ref<SceneObject> dropPlace;
    /// The pick button, hidden when picked.
    Ref<SceneObject> button;

    void Pick();
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<LoadOntoForks>& t);
};

/// A block the forks take up and carry into a truck; it completes the level 3 s after it meets the
/// truck point.
class BlockDetection : public TaskMechanism {
public:
    Vec3 Lposition{0, 0, 0};
    Vec3 Lrotation{0, 0, 0};
    Vec3 Tposition{0, 0, 0};
    Vec3 Trotation{0, 0, 0};
    bool isPicked = false;

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<BlockDetection>& t);

private:
    Routine NextTask();
};

/// The place that receives pillars: each "Pillar" that touches it is fixed in place; the level
/// completes 3 s after the `totalCount`-th.
class PillarDetection : public TaskMechanism {
public:
    int totalCount = 0;
    int count = 0;

    void onTriggerEnter(Volume& other) override;
    void onCollisionEnter(const Collision& c) override;
    static void describe(TypeBuilder<PillarDetection>& t);

private:
    void fix(SceneObject& pillar);
    Routine NextTask();
};

}  // namespace bh
