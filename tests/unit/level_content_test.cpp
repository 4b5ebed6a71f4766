// The shipped level scene: every level of its lists sets up cleanly, and the free mode too.
#include <fstream>
#include <functional>
#include <string>

#include "app/preferences.h"
#include "app_fixture.h"
#include "level/game_manager.h"
#include "level/level_setup.h"
#include "menus/mode_selection.h"
#include "tasks/driving_hazards.h"

namespace bh::test {
namespace {

/// The first log line that reports an error, or "".
std::string firstError(Engine& e) {
    // The first form must open the line, while "not set" may stand anywhere in it.
    for (auto& l : e.log().lines())
        if (l.rfind("Error in ", 0) == 0 || l.find("not set") != std::string::npos) return l;
    return "";
}

TEST(LevelContent, EveryLevelOfTheLevelSceneSetsUpItsOwnObjects) {
    TempDir dir;
    int levels = 0;
    // The number of levels is known once the first scene has loaded, so zero lets the first pass
    // through; with 20 levels the loop then runs from 1 to 20.
    for (int level = 1; levels == 0 || level <= levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        GameRun run(dir.path);
        // Cycles through the modes: levels 1, 2 and 3 get modes 2, 3 and 1. Mode 3, which the
        // ParkingBase check at the end looks for, thus comes up at levels 2, 5, 8 and so on.
        ModeSelection::ModeSelect = 1 + level % 3;
        Preferences::Instance().setLevel(level);
        run.start("GamePlay");
        run.frames(2);
        auto* setup = engine().findComponent<LevelManager>();
        ASSERT_NE(setup, nullptr);
        const LevelsClass& lists = setup->levelsClass.at(0);
        levels = static_cast<int>(lists.Levels.size());
        // Also keeps the index below in range on the first pass, when the loop has no count to go
        // by yet.
        ASSERT_GE(levels, 20);
        // A level played with the wood-cutting machine hides the vehicle and the row of tool buttons;
        // its own button is still the one switched on.
        const bool machine = lists.Levels[level - 1]->findComponentBelow<WoodCutter>() != nullptr;
        for (int i = 0; i < levels; ++i) {
            // Levels count from 1 and the lists from 0, so level 5 must have switched on the root
            // at index 4 and no other.
            EXPECT_EQ(lists.Levels[i]->activeInTree(), i == level - 1) << "level root " << i + 1;
            const SceneObject& button = setup->toolButton[i]->object();
            // With a machine the whole row is off, so no button is active in the tree and the
            // button's own flag is compared instead.
            EXPECT_EQ(machine ? button.activeFlag() : button.activeInTree(), i == level - 1) << "tool button " << i + 1;
        }
        EXPECT_TRUE(run.logged("Level No: " + std::to_string(level)));
        EXPECT_EQ(firstError(engine()), "");
        EXPECT_EQ(GameManager::Instance->numberOfLevels(), levels);
        EXPECT_EQ(setup->playerBody.at(0)->activeInTree(), !machine) << "the vehicle is on unless a machine is played";
        EXPECT_EQ(engine().rootNamed("ParkingBase")->activeFlag(), ModeSelection::ModeSelect == 3);
    }
}

TEST(LevelContent, TheFreeModeStartsEveryVehicleAtAStartPlace) {
    TempDir dir;
    for (int vehicle = 0; vehicle < 4; ++vehicle) {
        SCOPED_TRACE("vehicle " + std::to_string(vehicle));
        GameRun run(dir.path);
        settings().setInt("PlayerLocked" + std::to_string(vehicle), 1);  // bought
        Preferences::Instance().setCurrentPlayer(vehicle);
        run.start("GamePlay");
        run.frames(2);
        auto* free = engine().findComponent<FreeMode>(true);
        ASSERT_NE(free, nullptr);
        // Stops the test here if the scene has fewer vehicles than the loop expects, before the
        // list is indexed.
        ASSERT_LT(vehicle, static_cast<int>(free->players.size()));
        EXPECT_TRUE(free->players[vehicle]->activeInTree());
        EXPECT_TRUE(free->freeMode->activeInTree());
        EXPECT_EQ(firstError(engine()), "");
        // Any start place will do, as the test does not fix which one is picked. The half unit of
        // tolerance allows for small movement in the frames already run.
        bool atSpawn = false;
        for (auto& p : free->spawnPoints)
            atSpawn |= glm::distance(p->transform().position(), free->players[vehicle]->transform().position()) < 0.5f;
        EXPECT_TRUE(atSpawn);
    }
}

}  // namespace
}  // namespace bh::test

namespace bh::test {
namespace {

// A copy of the shipped content in which one scene file can be changed.
struct ContentCopy {
    TempDir dir;
    ContentCopy() {
        // The edits go to this copy, so the shipped files stay as they are for the other tests.
        std::filesystem::copy(BACKHOE_CONTENT_DIR, dir.path, std::filesystem::copy_options::recursive);
    }
    /// Applies `edit` to the first component of `type` in the scene file and writes the file back.
    void editComponent(const std::string& scene, const std::string& type, const std::function<void(Json&)>& edit) {
        const auto file = dir.path / "scenes" / (scene + ".json");
        std::ifstream in(file);
        // Scene files may hold comments; they are skipped here and are missing from the file
        // written back.
        Json doc = Json::parse(in, nullptr, true, /*ignore_comments=*/true);
        // Searches depth first, an object's own components before its children, and stops at the
        // first match, so a second component of the type stays unchanged.
        std::function<bool(Json&)> visit = [&](Json& o) {
            if (o.contains("components"))
                for (auto& c : o["components"])
                    if (c.value("type", "") == type) return edit(c), true;
            if (o.contains("children"))
                for (auto& ch : o["children"])
                    if (visit(ch)) return true;
            return false;
        };
        bool found = false;
        // The assignment is meant: it ends the search and keeps the result for the check below.
        for (auto& o : doc["objects"])
            if ((found = visit(o))) break;
        // On failure this leaves the function before the file is written, but the calling test
        // goes on.
        ASSERT_TRUE(found) << type << " in " << scene;
        std::ofstream(file) << doc.dump(1);
    }
    std::vector<std::string> errors() {
        // The check runs without an engine, so the types are registered here. Assets and content
        // are built anew on each call and therefore see edits made before it.
        registerAllTypes();
        Assets assets(dir.path);
        Content content(dir.path, assets);
        return content.checkAll();
    }
};

bool anyContains(const std::vector<std::string>& errors, const std::string& text) {
    for (auto& e : errors)
        if (e.find(text) != std::string::npos) return true;
    return false;
}

TEST(LevelContent, TheCheckFindsListsThatDisagreeWithTheNumberOfLevels) {
    {
        ContentCopy shipped;
        // The unedited copy must give no errors, or those found below could not be put down to the
        // edits. Comparing with an empty list prints the messages on failure.
        EXPECT_EQ(shipped.errors(), std::vector<std::string>{});
    }
    struct Case {
        std::string scene, type, field, expected;
    };
    // The expected texts are fragments of the messages, with the counts left after one entry is
    // removed: 20 tool buttons become 19.
    const std::vector<Case> cases = {
        {"GamePlay", "LevelManager", "toolButton", "LevelManager.toolButton has 19 entries, one per level needs 20"},
        {"LevelSelection", "LevelSelection", "modeLevels", "buttons, the level scene 20 levels"},
        {"PlayerSelection", "PlayerSelection", "playersData", "PlayerSelection.playersData has 3 vehicles"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.scene + " " + c.field);
        ContentCopy copy;
        copy.editComponent(c.scene, c.type, [&](Json& component) {
            // A reference into the parsed scene, so erasing from it changes what editComponent()
            // writes back.
            Json& list = component[c.field];
            // One entry fewer: for lists of lists, in the first inner list.
            if (!list.empty() && list[0].is_array()) list[0].erase(list[0].size() - 1);
            else list.erase(list.size() - 1);
        });
        const auto errors = copy.errors();
        EXPECT_TRUE(anyContains(errors, c.expected)) << ::testing::PrintToString(errors);
    }
}

TEST(LevelContent, TheCheckFindsALevelThatIsNotCompleteInItself) {
    // Three levels are spoiled at once, so the check must report them all rather than stop at the
    // first. Indexes 2, 3 and 5 appear in the messages as levels 3, 4 and 6.
    ContentCopy copy;
    copy.editComponent("GamePlay", "LevelManager", [](Json& component) {
        Json& lists = component["levelsClass"][0];
        // Blanks instead of an empty text: a briefing of spaces must count as empty too.
        lists["Instructions"][2] = "  ";
        // Gives level 4 a spawn point that belongs to level 5.
        lists["PlayerSpawn"][3] = "/Levels/Level5/Spawn";
        // The message for level 6 names this new path, since the root is taken from the edited
        // list.
        lists["Levels"][5] = "/FreeModeRoot/SpawnPoints";
    });
    const auto errors = copy.errors();
    for (const char* expected : {"level 3 (/Levels/Level3): its briefing is empty",
                                 "level 4 (/Levels/Level4): its spawn point /Levels/Level5/Spawn is not below the level's root",
                                 "level 6 (/FreeModeRoot/SpawnPoints): nothing below it can complete the level"})
        EXPECT_TRUE(anyContains(errors, expected)) << expected << "\n" << ::testing::PrintToString(errors);
}

}  // namespace
}  // namespace bh::test
