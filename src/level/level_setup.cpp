#include "level/level_setup.h"

#include "app/preferences.h"
#include "level/list_entry.h"
#include "menus/mode_selection.h"
#include "menus/rewarded_manager.h"

namespace bh {

namespace {

void showBriefing(const std::string& text) {
    if (RewardedManager* rewards = RewardedManager::Instance()) rewards->ShowAlert(text, 0);
    else logLine("No reward manager: briefing not shown: " + text);
}

}  // namespace

void LevelsClass::describe(TypeBuilder<LevelsClass>& t) {
    t.field("Levels", &LevelsClass::Levels);
    t.field("Instructions", &LevelsClass::Instructions);
    t.field("PlayerSpawn", &LevelsClass::PlayerSpawn);
}

const LevelsClass& LevelManager::lists() const { return listEntry(levelsClass, 0, "LevelManager.levelsClass"); }

// Switches on, in order: the chosen vehicle, the level's root, the vehicles' place at the level's
// spawn point, the briefing and the level's tool button. Level n uses entry n - 1 of each list.
void LevelManager::onStart() {
    Preferences& profile = Preferences::Instance();
    const LevelsClass& set = lists();
    const int level = profile.levelWithin(static_cast<int>(set.Levels.size()));
    const int entry = level - 1;
    listEntry(playerBody, profile.vehicleWithin(static_cast<int>(playerBody.size())), "LevelManager.playerBody")
        ->setActive(true);
    listEntry(set.Levels, entry, "LevelManager.levelsClass[0].Levels")->setActive(true);
    if (respawnPlayer) {
        const Transform& spawn = listEntry(set.PlayerSpawn, entry, "LevelManager.levelsClass[0].PlayerSpawn")->transform();
        const Vec3 position = spawn.position();
        const Quat rotation = spawn.rotation();
        PlayerTractor->transform().setPositionAndRotation(position, rotation);
        PlayerTruck->transform().setPositionAndRotation(position, rotation);
    }
    showBriefing(listEntry(set.Instructions, entry, "LevelManager.levelsClass[0].Instructions"));
    logLine("Level No: " + std::to_string(level));
    listEntry(toolButton, entry, "LevelManager.toolButton")->object().setActive(true);
}

void LevelManager::OpenBriefing() {
    if (ModeSelection::ModeSelect == 0) {
        showBriefing(kFreeModeBriefing);
        return;
    }
    const int entry = Preferences::Instance().Level() - 1;
    showBriefing(listEntry(lists().Instructions, entry, "LevelManager.levelsClass[0].Instructions"));
}

void LevelManager::describe(TypeBuilder<LevelManager>& t) {
    t.field("levelsClass", &LevelManager::levelsClass);
    t.field("PlayerTractor", &LevelManager::PlayerTractor);
    t.field("PlayerTruck", &LevelManager::PlayerTruck);
    t.field("respawnPlayer", &LevelManager::respawnPlayer);
    t.field("playerBody", &LevelManager::playerBody);
    t.field("toolButton", &LevelManager::toolButton);
    t.op("OpenBriefing", &LevelManager::OpenBriefing);
}

// Runs before any component of the scene starts, so the level set-up on the same object either
// runs at the start (a level mode) or not at all (the free mode).
void FreeMode::onCreate() {
    LevelManager* setup = object().getComponent<LevelManager>();
    if (ModeSelection::ModeSelect != 0) {
        setShown(freeMode, false, "FreeMode.freeMode");
        if (setup) setup->setEnabled(true);
        setEnabled(false);
        return;
    }
    setShown(freeMode, true, "FreeMode.freeMode");
    if (setup) setup->setEnabled(false);
    setEnabled(true);
    SceneObject& vehicle = *listEntry(players, Preferences::Instance().vehicleWithin(static_cast<int>(players.size())),
                                      "FreeMode.players");
    if (spawnPoints.empty()) {
        // Without start places the vehicle starts where the scene has it.
        logLine("FreeMode.spawnPoints is empty; the vehicle keeps its place");
    } else {
        const int pick = engine().random().range(0, static_cast<int>(spawnPoints.size()));
        const Transform& spawn = spawnPoints[static_cast<size_t>(pick)]->transform();
        vehicle.transform().setPositionAndRotation(spawn.position(), spawn.rotation());
    }
    // Placed first, so that the vehicle's own creation calls already see its start place.
    vehicle.setActive(true);
}

void FreeMode::describe(TypeBuilder<FreeMode>& t) {
    t.field("players", &FreeMode::players);
    t.field("spawnPoints", &FreeMode::spawnPoints);
    t.field("freeMode", &FreeMode::freeMode);
}

void ActivePlayer::onStart() { currentPlayer->setActive(true); }

void ActivePlayer::describe(TypeBuilder<ActivePlayer>& t) { t.field("currentPlayer", &ActivePlayer::currentPlayer); }

void Ponit::describe(TypeBuilder<Ponit>& t) { t.field("Assigned", &Ponit::Assigned); }

}  // namespace bh
