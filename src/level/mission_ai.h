// The mission director: decides how a level of one of six mission kinds ends. At the scene's start
// it prepares the kind's conditions (a clock, a count of targets, hidden controls, a delayed action);
// when told that the mission's goal was reached it completes the level, counts a target down, or
// runs the timed bomb sequence.
#pragma once

#include <cstdint>

#include "platform/engine.h"

namespace bh {

enum class Mission : int32_t { Mission1 = 0, Mission2 = 1, Mission3 = 2, Mission4 = 3, Mission5 = 4, Mission6 = 5 };

class MissionAI : public Component {
public:
    /// Seconds on the clock of Mission2 and Mission4.
    static constexpr int kMission2Seconds = 30;
    static constexpr int kMission4Seconds = 120;
    /// The bomb blows 15 s after it is placed; the outcome comes 4 s after the blast.
    static constexpr double kBombFuse = 15;
    static constexpr double kAfterBlast = 4;
    /// Closer than this to the placing point when the blast is over, the player is caught.
    static constexpr float kBlastRadius = 8;

    Mission mission = Mission::Mission1;
    /// Targets left (Mission3, Mission6).
    int enemiesToKill = 0;
    /// Hidden in Mission2 and Mission5.
    Ref<SceneObject> btnWeapon;
    /// Its object's components get the "Action" call in Mission2.
    Ref<Volume> carSpecialCollider;
    /// The clock; its parent object is the clock display.
    Ref<Text> txtTimer;
    /// Seconds left on the clock.
    int timer = 0;
    /// Hidden in Mission3.
    Ref<SceneObject> moveJoystick;
    /// The bomb copied to the placing point.
    Ref<SceneObject> timeBomb;
    /// Template of the explosion effect.
    Ref<SceneObject> explosion;
    /// Root of the objects thrown about by the blast.
    Ref<SceneObject> explosionObjects;
    /// Shown when the blast catches the player.
    Ref<SceneObject> pnBlood;
    /// The bomb sequence has started.
    bool once = false;

    /// The mission's goal was reached (once, or once per target).
    void MissionDone();

    void onStart() override;
    static void describe(TypeBuilder<MissionAI>& t);

private:
    void timeClock();
    void startClock(int seconds);
    Routine carSpecial();
    Routine bombSequence();
    static void complete();
    static void fail();
};

}  // namespace bh
