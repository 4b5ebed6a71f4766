// Coins and timed objects: collecting coins with the vehicle, the flying coin icon of the interface,
// objects that remove themselves after a while, and the idle spin of map coins.
#pragma once

#include "platform/engine.h"
#include "tasks/task_setup.h"

namespace bh {

/// On a vehicle volume: driving through a volume tagged "Coins" earns 10 coins; the coin comes back
/// 16.5 s later.
class CoinsCollect : public TaskMechanism {
public:
    /// The pickup effect, shown for 1.5 s after a pickup; one object shared by all pickups.
    Ref<SceneObject> colletParticle;

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<CoinsCollect>& t);

private:
    Routine Respawn(Ref<SceneObject> coin);
};

/// On an interface coin icon (with an image and an audio source): shows after `DelayTime`, flies to
/// `target`, plays its sound and vanishes with a scale punch. When the icon and the target both have
/// a UiRect, the flight is on the screen: the icon's anchored position goes to the target's (give
/// them the same parent rectangle and anchors), in reference units per second.
class CoinsMove : public TaskMechanism {
public:
    Ref<SceneObject> target;
    float speed = 1;  // scene units per second
    bool check = false;
    float DelayTime = 0.5f;  // seconds before the icon shows

    void onCreate() override;
    void onUpdate() override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<CoinsMove>& t);

private:
    Routine TimeDelay();
    Routine ScaleTimeDelay();
    void showImage(bool shown);
    /// Moves `from` toward `to` by at most `step`, landing exactly on it; true once it is there.
    static bool approach(Vec3& from, const Vec3& to, float step);
};

/// Destroys its own object 5 s of game time after it first becomes active.
class ObjectDestroy : public Component {
public:
    void onCreate() override;
    static void describe(TypeBuilder<ObjectDestroy>& t);

private:
    Routine TimeDelay();
};

/// Plays the audio source of its object each time the object is shown (a pickup effect's chime).
class SoundOnShow : public Component {
public:
    void onEnable() override;
    static void describe(TypeBuilder<SoundOnShow>& t);
};

/// Turns its object about its local Y at `degreesPerSecond` of game time (map coins, rings).
class Spinner : public Component {
public:
    float degreesPerSecond = 90;
    void onUpdate() override;
    static void describe(TypeBuilder<Spinner>& t);
};

}  // namespace bh
