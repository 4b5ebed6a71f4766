/*
 * Leads the player through the messages with one counter: `count` is both the number of steps done
 * and the index of the next message. Each step operation hands its fixed number to step, which
 * hides that message, advances the counter and starts WaitNextMessage. Steps count only in order,
 * so a control used too early or again changes nothing.
 */
#include "level/tutorial.h"

#include <string>

#include "app/preferences.h"
#include "level/list_entry.h"
#include "level/mission_ai.h"

namespace bh {

// Shows the first message in every level; the steps act only in level 1.
void Tutorial::onStart() {
    // The field is registered with the scene data, so any value set there is cleared before the
    // first step.
    count = 0;
    listEntry(tutorials, 0, "Tutorial.tutorials")->setActive(true);
}

// For example, step(2) with `count` at 2 hides message 2, sets `count` to 3 and has message 3
// shown a second later.
void Tutorial::step(int k) {
    if (Preferences::Instance().Level() != 1 || count != k) return;
    listEntry(tutorials, k, "Tutorial.tutorials")->setActive(false);
    count = k + 1;
    startRoutine(WaitNextMessage(1));
}

Routine Tutorial::WaitNextMessage(int t) {
    co_await wait(t);
    // After step(8) the count is 9, one past the last index, so this test has to come before the
    // list read, which would throw.
    if (count == kSteps) {
        // The tutorial is through: the mission director decides the outcome.
        if (MissionAI* director = engine().findComponent<MissionAI>()) director->MissionDone();
        else logLine("No mission director in the loaded scenes; the finished tutorial ends nothing");
        co_return;
    }
    listEntry(tutorials, count, "Tutorial.tutorials")->setActive(true);
}

void Tutorial::CharacterMove() {
    logLine("First Click" + std::to_string(Preferences::Instance().Level()));
    step(0);
}
void Tutorial::CharacterRotate() { step(1); }
void Tutorial::PickUpCar() { step(2); }
void Tutorial::GunAimSet() { step(3); }
void Tutorial::ShootFire() { step(4); }
void Tutorial::PlayerHealth() { step(5); }
void Tutorial::MissionHelp() { step(6); }
void Tutorial::MissionKey() { step(7); }
void Tutorial::Radar() { step(8); }

void Tutorial::describe(TypeBuilder<Tutorial>& t) {
    t.field("tutorials", &Tutorial::tutorials);
    t.field("count", &Tutorial::count);
    t.op("CharacterMove", &Tutorial::CharacterMove);
    t.op("CharacterRotate", &Tutorial::CharacterRotate);
    t.op("PickUpCar", &Tutorial::PickUpCar);
    t.op("GunAimSet", &Tutorial::GunAimSet);
    t.op("ShootFire", &Tutorial::ShootFire);
    t.op("PlayerHealth", &Tutorial::PlayerHealth);
    t.op("MissionHelp", &Tutorial::MissionHelp);
    t.op("MissionKey", &Tutorial::MissionKey);
    t.op("Radar", &Tutorial::Radar);
}

}  // namespace bh
