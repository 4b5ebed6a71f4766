/*
 * Cross-checks the content of three scenes against each other and returns the mismatches as
 * readable messages, an empty list meaning none were found. checkLevelLists builds the level scene
 * first and takes two numbers from its LevelManager: the count of levels and the count of
 * vehicles. The lists inside that scene are measured against them, then the buttons of the
 * selection screen and the vehicles of the garage. Because the later scenes are compared with
 * those numbers, the level scene has to come first, and without any levels the other two are not
 * looked at.
 */
#include "level/level_check.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "level/level_setup.h"
#include "menus/level_selection.h"
#include "menus/player_selection.h"

namespace bh {

namespace {

// These names serve twice: to build the scene, and in where() to form the file path that a message
// begins with.
constexpr const char* kLevelScene = "GamePlay";
constexpr const char* kSelectionScene = "LevelSelection";
constexpr const char* kGarageScene = "PlayerSelection";

using Roots = std::vector<std::unique_ptr<SceneObject>>;

// Visits parents before their children, root by root, so messages come out in scene order. The
// walker is a std::function because a plain lambda cannot call itself by name.
void forEach(const Roots& roots, const std::function<void(SceneObject&)>& fn) {
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        fn(o);
        for (size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i));
    };
    for (auto& r : roots) walk(*r);
}

std::string where(const char* scene, const SceneObject& o, const std::string& what) {
    return std::string("content/scenes/") + scene + ".json: " + o.path() + ": " + what;
}

/// The scene's objects, or nothing when the scene is missing or broken: the file check reports that.
Roots tryBuild(Content& content, const char* scene) {
    // Only ContentError is swallowed; another exception type still reaches the caller. The empty
    // result makes the caller's walk do nothing, so a broken scene adds no message here.
    try {
        return content.buildScene(scene);
    } catch (const ContentError&) {
        return {};
    }
}

template <class T>
int unsetEntries(const std::vector<Ref<T>>& list) {
    int n = 0;
    for (auto& r : list)
        if (!r) ++n;
    return n;
}

// Compares one list with the level count and, for lists of Ref, counts the empty slots. The
// requires test picks the second part at compile time: Instructions holds text, for which
// unsetEntries does not fit, so only its length is checked. With 10 levels and 9 spawn points the
// message says 9 entries where 10 are needed.
template <class T>
void checkList(std::vector<std::string>& errors, const SceneObject& o, const std::string& name,
               const std::vector<T>& list, size_t levels) {
    if (list.size() != levels)
        errors.push_back(where(kLevelScene, o,
                               name + " has " + std::to_string(list.size()) + " entries, one per level needs " +
                                   std::to_string(levels)));
    if constexpr (requires { unsetEntries(list); })
        if (int n = unsetEntries(list); n > 0)
            errors.push_back(where(kLevelScene, o, name + " has " + std::to_string(n) + " unset entries"));
}


// What can end a level: the task mechanisms that complete it (a new one joins this list), the
// mission director, and the parking target that the vehicle's own parking check completes on.
bool canEndLevel(const SceneObject& o) {
    // Matched against typeName() exactly, so renaming a mechanism means changing its entry here
    // too; otherwise its levels are reported as impossible to complete.
    static const std::set<std::string> enders{
        "TriggerComplete", "HutDropPlace", "BlockDetection", "PillarDetection", "CarrotMechanism",
        "ChildCounter", "GravelDetectionMechanism", "TruckDetector", "JawDetectionMechanism", "StoneFall",
        "WoodCutter", "ForkDropPlace", "MissionAI"};
    if (o.tag() == "Finish") return true;
    for (size_t i = 0; i < o.componentCount(); ++i)
        if (enders.count(o.component(i)->typeName())) return true;
    for (size_t i = 0; i < o.childCount(); ++i)
        if (canEndLevel(*o.child(i))) return true;
    return false;
}

// Climbs the parent chain from the object itself, so the root counts as within itself. A null
// object gives false.
bool isWithin(const SceneObject* o, const SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

/// Each level is complete in itself: its spawn point lies below its root, it has a briefing and a
/// tool button, and something below its root can end it.
void checkEachLevel(std::vector<std::string>& errors, const SceneObject& o, const LevelsClass& lists,
                    const std::vector<Ref<Button>>& tools) {
    for (size_t k = 0; k < lists.Levels.size(); ++k) {
        const SceneObject* root = lists.Levels[k].get();
        // An unset root has already been counted by checkList, and there is nothing to search
        // below it.
        if (!root) continue;
        // Levels are numbered from 1 in messages, as in the profile: index 0 reads "level 1".
        const std::string level = "level " + std::to_string(k + 1) + " (" + root->path() + ")";
        // The lists may be shorter than Levels, since checkList reports a wrong length but does
        // not stop the run; each index is therefore tested before use. An unset spawn point is
        // passed over because checkList has counted it.
        if (k < lists.PlayerSpawn.size() && lists.PlayerSpawn[k] && !isWithin(lists.PlayerSpawn[k].get(), root))
            errors.push_back(where(kLevelScene, o, level + ": its spawn point " + lists.PlayerSpawn[k]->path() +
                                                       " is not below the level's root"));
        // A briefing made only of spaces, tabs or line breaks counts as empty, just like one
        // without characters.
        if (k < lists.Instructions.size() &&
            lists.Instructions[k].find_first_not_of(" \t\n") == std::string::npos)
            errors.push_back(where(kLevelScene, o, level + ": its briefing is empty"));
        if (k < tools.size() && !tools[k])
            errors.push_back(where(kLevelScene, o, level + ": it has no tool button"));
        if (!canEndLevel(*root))
            errors.push_back(where(kLevelScene, o, level + ": nothing below it can complete the level (a task "
                                                       "mechanism, a MissionAI or a \"Finish\" target)"));
    }
}

}  // namespace

// The built scenes are owned by local variables and freed on return; the messages are plain
// strings, so they outlive the objects they describe.
std::vector<std::string> checkLevelLists(Content& content) {
    std::vector<std::string> errors;
    Roots level = tryBuild(content, kLevelScene);
    if (level.empty()) return errors;

    int setups = 0;
    size_t levels = 0, vehicles = 0;
    forEach(level, [&](SceneObject& o) {
        LevelManager* setup = o.getComponent<LevelManager>();
        if (!setup) return;
        // The first LevelManager met in the walk supplies the counts. A further one is reported
        // and left unread, so it cannot overwrite them.
        if (++setups > 1) {
            errors.push_back(where(kLevelScene, o, "a second LevelManager; the scene has one level set-up"));
            return;
        }
        if (setup->levelsClass.empty()) {
            errors.push_back(where(kLevelScene, o, "LevelManager.levelsClass is empty; its first entry holds the levels"));
            return;
        }
        const LevelsClass& lists = setup->levelsClass[0];
        levels = lists.Levels.size();
        if (levels == 0) errors.push_back(where(kLevelScene, o, "LevelManager.levelsClass[0].Levels is empty"));
        // The expected length is taken from this very list, so this call can only report unset
        // entries.
        checkList(errors, o, "LevelManager.levelsClass[0].Levels", lists.Levels, levels);
        checkList(errors, o, "LevelManager.levelsClass[0].Instructions", lists.Instructions, levels);
        checkList(errors, o, "LevelManager.levelsClass[0].PlayerSpawn", lists.PlayerSpawn, levels);
        checkList(errors, o, "LevelManager.toolButton", setup->toolButton, levels);
        checkEachLevel(errors, o, lists, setup->toolButton);
        // Kept for the garage comparison after the walk.
        vehicles = setup->playerBody.size();
        if (setup->playerBody.empty() || unsetEntries(setup->playerBody) > 0)
            errors.push_back(where(kLevelScene, o, "LevelManager.playerBody needs one set entry per vehicle"));
        // Free mode is looked for only on the object that carries the LevelManager. Its players
        // must pair up with playerBody one to one, while the number of spawn points is free as
        // long as there is at least one and none is unset.
        if (const FreeMode* free = o.getComponent<FreeMode>()) {
            if (free->players.size() != setup->playerBody.size() || unsetEntries(free->players) > 0)
                errors.push_back(where(kLevelScene, o,
                                       "FreeMode.players has " + std::to_string(free->players.size()) +
                                           " entries, LevelManager.playerBody " +
                                           std::to_string(setup->playerBody.size()) + "; one set entry per vehicle"));
            if (free->spawnPoints.empty() || unsetEntries(free->spawnPoints) > 0)
                errors.push_back(where(kLevelScene, o, "FreeMode.spawnPoints needs at least one set entry"));
        }
    });
    if (setups == 0) {
        errors.push_back(std::string("content/scenes/") + kLevelScene + ".json: no LevelManager; the level scene needs one");
        return errors;
    }
    // An empty level list has been reported by now; comparing the buttons with 0 would only add
    // misleading messages.
    if (levels == 0) return errors;

    // The level selection screen holds one button per level, in its button list and in each level
    // mode's own list where the content gives one.
    Roots screen = tryBuild(content, kSelectionScene);
    forEach(screen, [&](SceneObject& o) {
        const LevelSelection* selection = o.getComponent<LevelSelection>();
        if (!selection) return;
        // Each list is paired with its name so that one loop can check them all and still say
        // which one is wrong.
        std::vector<std::pair<std::string, size_t>> lists{{"LevelSelection.levels", selection->levels.size()}};
        for (size_t m = 0; m < selection->modeLevels.size(); ++m)
            lists.emplace_back("LevelSelection.modeLevels[" + std::to_string(m) + "]", selection->modeLevels[m].size());
        bool any = false;
        for (auto& [name, count] : lists) {
            // An empty list is allowed as long as another one has buttons. With 10 levels, lists
            // of 10, 0 and 8 buttons give one message, for the 8; when all are empty, the single
            // message after the loop is given instead.
            if (count == 0) continue;
            any = true;
            if (count != levels)
                errors.push_back(where(kSelectionScene, o,
                                       name + " has " + std::to_string(count) + " buttons, the level scene " +
                                           std::to_string(levels) + " levels"));
        }
        if (!any) errors.push_back(where(kSelectionScene, o, "LevelSelection has no level buttons"));
    });

    // The garage offers the vehicles that the level scene switches on by the stored vehicle index.
    Roots garage = tryBuild(content, kGarageScene);
    forEach(garage, [&](SceneObject& o) {
        const PlayerSelection* shop = o.getComponent<PlayerSelection>();
        // Both lists are indexed by the same stored vehicle number. With 5 vehicles in the shop
        // and 4 in the level scene, index 4 would have no body to switch on.
        if (!shop || shop->playersData.size() == vehicles) return;
        errors.push_back(where(kGarageScene, o,
                               "PlayerSelection.playersData has " + std::to_string(shop->playersData.size()) +
                                   " vehicles, the level scene's vehicle list " + std::to_string(vehicles)));
    });
    return errors;
}

}  // namespace bh
