// Digging and loading tasks: the heap dug by the rear bucket and dumped into the truck, gravel
// mounds scooped by the front bucket, blocks and carrots gripped by the jaw, and the breakable
// object knocked down to its last pieces.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "tasks/task_setup.h"

namespace bh {

/// On the heap: a "Digger" entry takes a load into the digging bucket and the heap sinks by `yDec`.
class DiggingMechanism : public TaskMechanism {
public:
    float yDec = 0;
    Vec3 Curpos{0, 0, 0};
    Ref<SceneObject> DigDust;
    Ref<SceneObject> HandGravel;
    int digTimes = 0;
    bool isDigged = false;

    void onCreate() override;
    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<DiggingMechanism>& t);
};

/// On the truck's dump point: a "Digger" entry while the bucket holds a load of `GravelToDig` dumps
/// it into the truck; the first load that arrives completes the level.
class TruckDetector : public TaskMechanism {
public:
    Ref<SceneObject> ThrowDust;
    Ref<SceneObject> HandGravel;
    Ref<SceneObject> GravelToDig;
    Ref<SceneObject> TruckGravel;
    Ref<SceneObject> AnimCam;
    Ref<SceneObject> Tractor;
    Ref<SceneObject> Ring;
    int LevelNum = 0;  // 4: the longer finish with the finishing camera

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<TruckDetector>& t);

private:
    RigidBody* tractorBody() const;
    Routine CompleteThrowing(Ref<DiggingMechanism> heap);
};

/// One gravel mound: the front bucket in it shrinks it; leaving it opens the next mound, or, for the
/// last one, completes the level 2 s later.
class GravelDetectionMechanism : public TaskMechanism {
public:
    Vec3 scale{1, 1, 1};
    Ref<SceneObject> Gravel;
    Ref<SceneObject> NextBlock;
    bool isLast = false;

    void onTriggerEnter(Volume& other) override;
    void onTriggerExit(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<GravelDetectionMechanism>& t);

private:
    void bucketLeft();
    Routine CompleteMyLevel();
    int bucketsInside_ = 0;  // "Bucket" entries not yet matched by an exit
};

/// One block gripped by the jaw and set into the truck; the last one completes the level once it
/// has settled.
class JawDetectionMechanism : public TaskMechanism {
public:
    Vec3 JLoc{0, 0, 0};
    Vec3 JRot{0, 0, 0};
    Vec3 TLoc{0, 0, 0};
    Vec3 TRot{0, 0, 0};
    Ref<SceneObject> JawTooth;
    Ref<SceneObject> nextBlock;
    Ref<SceneObject> NextDetector;
    bool isPicked = false;
    bool isLast = false;

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<JawDetectionMechanism>& t);

private:
    bool placed_ = false;  // set in the truck: later truck points leave it alone
    void settled();
};

/// One carrot pulled by the jaw and dropped into a ring; the last one completes the level 3 s later.
class CarrotMechanism : public TaskMechanism {
public:
    bool isPicked = false;
    bool isLast = false;
    Vec3 RLoc{0, 0, 0};
    Vec3 RRot{0, 0, 0};
    Vec3 JLoc{0, 0, 0};
    Ref<SceneObject> JawTooth;
    Ref<SceneObject> NextCarrot;
    Ref<SceneObject> NextRing;

    void onTriggerEnter(Volume& other) override;
    void onTriggerExit(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<CarrotMechanism>& t);

private:
    bool placed_ = false;  // dropped in its ring: later rings leave it alone
    Routine COmpleteMyLevel();
};

/// Watches a breakable object: when it has `minNumOfChildToWin` pieces or fewer, the level completes.
class ChildCounter : public TaskMechanism {
public:
    bool isComplete = false;
    int minNumOfChildToWin = 0;
    Ref<SceneObject> AnimCam;
    Ref<SceneObject> Breakable;
    Ref<SceneObject> ring;

    void onUpdate() override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<ChildCounter>& t);

private:
    Routine CompleteLevel();
};

/// A piece of a breakable object (a child of it): struck hard enough by one of the vehicle's tools,
/// or rammed, it breaks off: it leaves the breakable object and becomes a free body.
class BreakOffPiece : public TaskMechanism {
public:
    /// Tags of the volumes that break it (the vehicle's tools and body).
    std::vector<std::string> toolTags{"Bucket", "Digger", "Jaw", "Lifter", "Tractor", "Player"};
    /// The least speed of the strike, m/s (0: any touch).
    float breakSpeed = 1;
    /// Mass of the freed piece, kg.
    float mass = 60;
    /// Speed the freed piece flies off with, away from the tool, m/s.
    float kick = 1.5f;

    void onTriggerEnter(Volume& other) override;
    void onTriggerExit(Volume& other) override;
    void onCollisionEnter(const Collision& c) override;
    void onUpdate() override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<BreakOffPiece>& t);

    bool broken() const { return broken_; }

private:
    bool isTool(const Volume& v) const;
    void breakOff(const Vec3& from);
    // A tool overlapping the piece, measured over the frames after it came in.
    Ref<SceneObject> tool_;
    Vec3 toolStart_{0, 0, 0};
    float toolTime_ = 0;
    bool broken_ = false;
};

}  // namespace bh
