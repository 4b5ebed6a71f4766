// Level set-up and free mode: at the start of the level scene, switch on what the profile asks for
// (the chosen vehicle, the chosen level's root, tool button and spawn point) and show the level's
// briefing; in the free mode switch on the free-mode content and place the vehicle instead.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// The lists of all levels; entry k of each list belongs to level k + 1.
struct LevelsClass {
    /// Root object of each level.
    std::vector<Ref<SceneObject>> Levels;
    /// Briefing text of each level.
    std::vector<std::string> Instructions;
    /// Spawn point of each level (its world position and rotation are used).
    std::vector<Ref<SceneObject>> PlayerSpawn;

    static void describe(TypeBuilder<LevelsClass>& t);
};

/// Sets up the level stored in the profile when the scene starts (level modes only).
class LevelManager : public Component {
public:
    /// Only the first entry is used: it holds the lists of every level, for every level mode.
    std::vector<LevelsClass> levelsClass;
    /// The two vehicle objects placed at the level's spawn point.
    Ref<SceneObject> PlayerTractor;
    Ref<SceneObject> PlayerTruck;
    bool respawnPlayer = false;
    /// One per vehicle of the shop, indexed by the profile's CurrentPlayer.
    std::vector<Ref<SceneObject>> playerBody;
    /// One per level, indexed like the level lists.
    std::vector<Ref<Button>> toolButton;

    /// The free mode's briefing, shown by OpenBriefing in the free mode.
    static constexpr const char* kFreeModeBriefing =
        "Drive and Visit the Environment and Collect Coins to Explore The Game Map";

    /// Shows the briefing again: the level's in a level mode, the free mode's in the free mode.
    void OpenBriefing();

    void onStart() override;
    static void describe(TypeBuilder<LevelManager>& t);

private:
    const LevelsClass& lists() const;
};

/// Chooses at the scene's creation between the free-mode content and the level set-up of its object.
class FreeMode : public Component {
public:
    /// The vehicles of the free mode, indexed by the profile's CurrentPlayer.
    std::vector<Ref<SceneObject>> players;
    /// The possible start places; one is picked at random.
    std::vector<Ref<SceneObject>> spawnPoints;
    /// Root of the free-mode content.
    Ref<SceneObject> freeMode;

    void onCreate() override;
    static void describe(TypeBuilder<FreeMode>& t);
};

/// Switches on an object when it starts.
class ActivePlayer : public Component {
public:
    Ref<SceneObject> currentPlayer;
    void onStart() override;
    static void describe(TypeBuilder<ActivePlayer>& t);
};

/// Marks a point in the scene; not yet assigned when it starts.
class Ponit : public Component {
public:
    bool Assigned = false;
    void onStart() override { Assigned = false; }
    static void describe(TypeBuilder<Ponit>& t);
};

}  // namespace bh
