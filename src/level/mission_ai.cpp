/*
 * Carries a mission from its preparation to its outcome. onStart arms what the mission kind needs;
 * after that, MissionDone reports progress from outside, while the repeating clock can only fail
 * the level. Mission5 takes a longer way: MissionDone starts a routine that waits through fuse and
 * blast before it judges the result. All paths end in complete or fail, which look up the level
 * controller at each call and do nothing when there is none.
 */
#include "level/mission_ai.h"

#include <string>

#include "level/game_manager.h"

namespace bh {

namespace {

// Gives the object a rigid body with a linear drag of 1; an object that has one already keeps it.
void loosen(SceneObject& o) {
    RigidBody* body = o.getComponent<RigidBody>();
    if (!body) body = o.addComponent<RigidBody>();
    body->drag = 1;
}

// Works depth first below `o`, leaving `o` itself untouched. An inactive child is skipped together
// with everything under it.
void loosenTree(SceneObject& o) {
    for (size_t i = 0; i < o.childCount(); ++i) {
        SceneObject* child = o.child(i);
        if (!child->activeInTree()) continue;
        loosen(*child);
        loosenTree(*child);
    }
}

}  // namespace

void MissionAI::complete() {
    if (GameManager* gm = levelController()) gm->LevelComplete();
}

void MissionAI::fail() {
    if (GameManager* gm = levelController()) gm->GameOver();
}

// Mission1 needs no preparation and takes the default branch.
void MissionAI::onStart() {
    switch (mission) {
        case Mission::Mission2:
            btnWeapon->setActive(false);
            startClock(kMission2Seconds);
            startRoutine(carSpecial());
            break;
        case Mission::Mission3:
            // The count found in the scene replaces whatever value the field was given. With three
            // soldiers found, the third MissionDone completes the level.
            enemiesToKill = static_cast<int>(engine().findAllTagged("Soldier").size());
            moveJoystick->setActive(false);
            break;
        case Mission::Mission4:
            startClock(kMission4Seconds);
            break;
        case Mission::Mission5:
            btnWeapon->setActive(false);
            break;
        case Mission::Mission6:
            enemiesToKill = static_cast<int>(engine().findAllTagged("Soldier").size());
            break;
        default:
            break;
    }
}

void MissionAI::startClock(int seconds) {
    SceneObject* display = txtTimer->object().parent();
    if (!display) throw MissingReference("MissionAI.txtTimer has no parent object to show");
    display->setActive(true);
    timer = seconds;
    // The first step comes after 2 s, the next ones a second apart. From 30 the text turns to 29
    // at 2 s and reaches 0, failing the level, at 31 s.
    callRepeating(2, 1, [this] { timeClock(); });
}

// Counts on below 0 and fails the level at every step from 0 on; the controller acts once.
void MissionAI::timeClock() {
    --timer;
    txtTimer->text = std::to_string(timer);
    if (timer <= 0) fail();
}

// The operation is sent by name half a second after onStart, to the object that holds the
// collider.
Routine MissionAI::carSpecial() {
    co_await wait(0.5);
    logLine("car special assigning");
    engine().sendOperation(carSpecialCollider->object(), "Action");
}

void MissionAI::MissionDone() {
    switch (mission) {
        case Mission::Mission1:
        case Mission::Mission4:
            complete();
            break;
        case Mission::Mission2:
            complete();
            logLine("Mission DOne");
            break;
        case Mission::Mission3:
        case Mission::Mission6:
            --enemiesToKill;
            // Testing for 0 or less also covers a level where no target was found: the first call
            // takes the count from 0 to -1 and completes it.
            if (enemiesToKill <= 0) {
                complete();
                logLine("Mission DOne");
            }
            break;
        case Mission::Mission5:
            startRoutine(bombSequence());
            break;
        default:
            break;
    }
}

// Places the bomb, lets it blow 15 s later and decides 4 s after the blast: caught near the
// placing point the player loses, else the level is complete. It runs once per level.
Routine MissionAI::bombSequence() {
    // Each further MissionDone in Mission5 starts a routine that ends here. The flag is set before
    // the first wait, so a second call during the fuse cannot place another bomb.
    if (once) co_return;
    once = true;
    if (SceneObject* carried = engine().findByName("_Time_Bomb")) carried->setActive(false);
    else logLine("No object _Time_Bomb to hide");
    SceneObject* point = engine().findByName("_bombPlacingPosition");
    if (!point) throw MissingReference("no active object named _bombPlacingPosition");
    // Position and rotation are copied because they are used again after the waits, when the point
    // object may have moved or gone.
    const Vec3 position = point->transform().position();
    const Quat rotation = point->transform().rotation();
    SceneObject& placed = engine().copy(*timeBomb, position, rotation);
    placed.transform().setLocalScale(Vec3(1, 1, 1));
    placed.setActive(true);
    // The reference is kept across the fuse and tested afterwards, in case the bomb has been
    // removed in the meantime.
    Ref<SceneObject> bomb(&placed);
    co_await wait(kBombFuse);
    // The blast takes the bomb that was placed; the bomb it was copied from is left alone.
    if (bomb) engine().destroyNow(*bomb);
    engine().copy(*explosion, position, rotation).setActive(true);
    // The root needs its own call, since loosenTree handles only what lies below it.
    loosen(*explosionObjects);
    loosenTree(*explosionObjects);
    co_await wait(kAfterBlast);
    SceneObject* player = engine().findTagged("Player");
    // The distance is taken now, 19 s after the placing, so the player has that long to get away.
    // At exactly 8 the player escapes, and a level without a tagged player counts as complete.
    if (player && glm::distance(player->transform().position(), position) < kBlastRadius) {
        pnBlood->setActive(true);
        fail();
    } else {
        complete();
    }
}

void MissionAI::describe(TypeBuilder<MissionAI>& t) {
    t.field("mission", &MissionAI::mission);
    t.field("enemiesToKill", &MissionAI::enemiesToKill);
    t.field("btnWeapon", &MissionAI::btnWeapon);
    t.field("carSpecialCollider", &MissionAI::carSpecialCollider);
    t.field("txtTimer", &MissionAI::txtTimer);
    t.field("timer", &MissionAI::timer);
    t.field("moveJoystick", &MissionAI::moveJoystick);
    t.field("timeBomb", &MissionAI::timeBomb);
    t.field("explosion", &MissionAI::explosion);
    t.field("explosionObjects", &MissionAI::explosionObjects);
    t.field("pnBlood", &MissionAI::pnBlood);
    t.field("once", &MissionAI::once);
    t.op("MissionDone", &MissionAI::MissionDone);
}

}  // namespace bh
