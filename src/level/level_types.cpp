// Registers the level play types and the content check of the level lists.
#include "level/game_manager.h"
#include "level/key_pause.h"
#include "level/level_check.h"
#include "level/level_setup.h"
#include "level/level_timer.h"
#include "level/mission_ai.h"
#include "level/next_marker.h"
#include "level/start_calls.h"
#include "level/trigger_calls.h"
#include "level/tutorial.h"
#include "level/tutorial_watch.h"

namespace bh {

void registerLevelTypes(Registry& r) {
    // Level set-up and free mode; the record first, so that the lists that hold it name it.
    r.record<LevelsClass>("LevelsClass");
    r.component<LevelManager>("LevelManager");
    r.component<FreeMode>("FreeMode");
    r.component<ActivePlayer>("ActivePlayer");
    r.component<Ponit>("Ponit");

    // Level controller.
    r.component<GameManager>("GameManager");

    // Timer, tutorial and key pause.
    r.component<Timer>("Timer");
    r.component<Tutorial>("Tutorial");
    r.component<TutorialWatch>("TutorialWatch");
    r.component<KeyPressPaused>("KeyPressPaused");
    r.component<StartCalls>("StartCalls");
    r.component<TriggerCalls>("TriggerCalls");
    r.component<NextMarker>("NextMarker");

    // Mission director.
    r.enumeration<Mission>({{"Mission1", 0}, {"Mission2", 1}, {"Mission3", 2},
                            {"Mission4", 3}, {"Mission5", 4}, {"Mission6", 5}});
    r.component<MissionAI>("MissionAI");

    static bool checkAdded = false;
    if (!checkAdded) {
        checkAdded = true;
        Content::addCheck(checkLevelLists);
    }
}

}  // namespace bh
