// Driving and hazard tasks: parking without touching the obstacles, arriving at the work area,
// water, stones pushed off a ledge onto a target, loose objects that settle on the ground, and the
// wood-cutting machine.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "tasks/task_setup.h"

namespace bh {

/// On a volume of the vehicle (events reach only the volume's own object): reaching a "Finish"
/// volume parks the vehicle and completes the level 5 s later; touching a "Hurdel" plays its
/// animation and fails the level 5 s later.
class ParkingPoint : public TaskMechanism {
public:
    /// The camera shown once the vehicle has parked.
    Ref<SceneObject> Camera_Rotation;

    void onCreate() override;
    void onTriggerEnter(Volume& other) override;
    void onCollisionEnter(const Collision& c) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<ParkingPoint>& t);

private:
    Routine LevelComplete();
    Routine LevelFailed();
};

/// A work-area volume: the tractor arriving stops, its control panel opens; it acts once.
class MapAreaMechanism : public TaskMechanism {
public:
    void onTriggerEnter(Volume& other) override;
    static void describe(TypeBuilder<MapAreaMechanism>& t);
};

/// A water volume: the tractor driving in fails the level at once.
class waterMechanism : public TaskMechanism {
public:
    void onTriggerEnter(Volume& other) override;
    static void describe(TypeBuilder<waterMechanism>& t);
};

/// The stones' target: the second stone named "Stone" that hits it completes the level 2 s later.
class StoneFall : public TaskMechanism {
public:
    int count = 0;

    void onCollisionEnter(const Collision& c) override;
    static void describe(TypeBuilder<StoneFall>& t);

private:
    Routine CompleteMyLevel();
};

/// A loose object: once it touches the "Terrain" it leaves the physics simulation where it lies.
class DestroyComponent : public TaskMechanism {
public:
    void onCollisionEnter(const Collision& c) override;
    static void describe(TypeBuilder<DestroyComponent>& t);
};

/// A stone held on a ledge (its rigid body kinematic) until the vehicle pushes it or `Release` is
/// called (a button); then it falls under gravity, moving away from what pushed it.
class FallWhenPushed : public TaskMechanism {
public:
    /// Tags of the volumes that push it.
    std::vector<std::string> pushTags{"Player", "Tractor", "Bucket", "Lifter", "Digger", "Jaw"};
    /// Speed it leaves the ledge with, m/s.
    float pushSpeed = 1.5f;

    /// Lets it fall, pushed along its own forward.
    void Release();
    void onTriggerEnter(Volume& other) override;
    void onCollisionEnter(const Collision& c) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<FallWhenPushed>& t);

    bool released() const { return released_; }

private:
    void fall(const Vec3& direction);
    bool pusher(const Volume& v) const;
    bool released_ = false;
};

/// The wood-cutting machine, played instead of the vehicle: the cutter button runs a cut that
/// completes the level 25.5 s after the press.
class WoodCutter : public TaskMechanism {
public:
    Ref<SceneObject> Cutter;
    Ref<SceneObject> Dust;
    Ref<SceneObject> woodenBlock;
    Ref<SceneObject> MachineTree;
    Ref<SceneObject> WCamera;
    Ref<SceneObject> player;
    Ref<SceneObject> playerControlls;
    Ref<SceneObject> cutterButton;

    void Cut();
    void onCreate() override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<WoodCutter>& t);

private:
    void Progress();
    Routine CompleteMyLevel();
};

}  // namespace bh
