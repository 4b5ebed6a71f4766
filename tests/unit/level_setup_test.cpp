// The level set-up over small scenes: which entries a level uses, vehicles that keep their places,
// a stored level past the lists, the content check of the level lists, the paint button and the
// key pause.
#include <algorithm>
#include <set>
#include <string>

#include "app/preferences.h"
#include "engine_test_support.h"
#include "platform/settings_store.h"
#include "level/game_manager.h"
#include "level/key_pause.h"
#include "level/level_check.h"
#include "level/level_setup.h"
#include "menus/mode_selection.h"
#include "platform/touch_input.h"

namespace bhtest {
namespace {

using bh::Json;

/// A reward manager with its coin display and alert panel, for the briefing.
const char* kRewards = R"({"name": "Rewards",
    "components": [{"type": "RewardedManager", "cashText": "/Rewards/Coins/Cash", "alertMessage": "/Rewards/Alert"}],
    "children": [{"name": "Coins", "components": [{"type": "TweenAnimation", "kind": "PunchScale"}],
                  "children": [{"name": "Cash", "components": [{"type": "Text"}]}]},
                 {"name": "Alert", "active": false, "children": [{"name": "Frame", "children": [
                     {"name": "Message", "components": [{"type": "Text"}]}]}]}]})";

/// Three levels, two vehicles, tool buttons and a controller.
Json levelScene() {
    // Tests change entries by position: object 0 is the set-up, with LevelManager as component 0
    // and FreeMode as component 1, and object 1 is the controller. Add new objects at the end.
    return Json::parse(R"([
      {"name": "Setup", "components": [
        {"type": "LevelManager",
         "levelsClass": [{"Levels": ["/Levels/L1", "/Levels/L2", "/Levels/L3"],
                          "Instructions": ["first", "second", "third"],
                          "PlayerSpawn": ["/Levels/L1/Spawn", "/Levels/L2/Spawn", "/Levels/L3/Spawn"]}],
         "PlayerTractor": "/Tractor", "PlayerTruck": "/Truck", "respawnPlayer": true,
         "playerBody": ["/Tractor/Body0", "/Tractor/Body1"],
         "toolButton": ["/Tools/T1", "/Tools/T2", "/Tools/T3"]},
        {"type": "FreeMode", "players": ["/Tractor/Body0", "/Tractor/Body1"], "spawnPoints": ["/Free/Spawn"],
         "freeMode": "/Free"}]},
      {"name": "Controller", "components": [{"type": "GameManager"}]},
      {"name": "Levels", "children": [
        {"name": "L1", "active": false, "children": [{"name": "Spawn", "position": [1, 0, 0]},
                                                           {"name": "Goal", "tag": "Finish"}]},
        {"name": "L2", "active": false, "children": [{"name": "Spawn", "position": [2, 0, 0]},
                                                           {"name": "Goal", "tag": "Finish"}]},
        {"name": "L3", "active": false, "children": [{"name": "Spawn", "position": [3, 0, 0], "rotation": [0, 90, 0]},
                                                           {"name": "Goal", "tag": "Finish"}]}]},
      {"name": "Tractor", "position": [0, 0, -5],
       "children": [{"name": "Body0", "active": false}, {"name": "Body1", "active": false}]},
      {"name": "Truck", "position": [4, 0, -5]},
      {"name": "Free", "active": false, "children": [{"name": "Spawn", "position": [9, 0, 9]}]},
      {"name": "Tools", "children": [{"name": "T1", "active": false, "components": [{"type": "Button"}]},
                                     {"name": "T2", "active": false, "components": [{"type": "Button"}]},
                                     {"name": "T3", "active": false, "components": [{"type": "Button"}]}]}
    ])");
}

class LevelSetupTest : public EngineTest {
protected:
    /// Loads the scene in play mode `mode` with `level` stored and runs its first frame.
    void play(Json objects, int mode, int level) {
        // Appended last, so the positions that tests use to edit the scene stay valid.
        objects.push_back(Json::parse(kRewards));
        scene("GamePlay", objects.dump());
        start();
        // The mode is a static that outlives a test, so it is set on every run. Mode and level are
        // both written after start() and before boot(), because the first frame must already find
        // the level set up from them.
        bh::ModeSelection::ModeSelect = mode;
        bh::Preferences::Instance().setLevel(level);
        eng().boot();
        frames(1);
    }
    bool active(const std::string& path) { return object(path).activeInTree(); }
    std::string alert() { return comp<bh::Text>("/Rewards/Alert/Frame/Message").text; }
};

TEST_F(LevelSetupTest, ALevelUsesItsOwnEntryOfEveryList) {
    // Levels are counted from 1 and lists from 0, so level 3 takes index 2 of each list: L3, T3,
    // the third spawn and "third".
    play(levelScene(), 1, 3);
    EXPECT_TRUE(active("/Levels/L3"));
    EXPECT_FALSE(active("/Levels/L1"));
    EXPECT_TRUE(active("/Tools/T3"));
    EXPECT_FALSE(active("/Tools/T1"));
    EXPECT_TRUE(active("/Tractor/Body0"));
    EXPECT_FALSE(active("/Tractor/Body1"));
    EXPECT_FALSE(object("/Free").activeFlag());
    expectVec3Near(object("/Tractor").transform().position(), bh::Vec3(3, 0, 0), 1e-5f);
    // Both vehicles go to the same spawn point, and the 90 degree turn checked next shows that its
    // rotation is taken over as well.
    expectVec3Near(object("/Truck").transform().position(), bh::Vec3(3, 0, 0), 1e-5f);
    expectVec3Near(object("/Truck").transform().euler(), bh::Vec3(0, 90, 0), 1e-3f);
    EXPECT_EQ(alert(), "third");
    // logLineWith gives an empty string when no line matches, so "not empty" means the line was
    // logged.
    EXPECT_NE(logLineWith("Level No: 3"), "");
}

TEST_F(LevelSetupTest, WithoutRespawnTheVehiclesKeepTheirPlaces) {
    Json objects = levelScene();
    // Only the placing of the vehicles depends on this flag: level, tool button and briefing are
    // still those of level 1. The run uses mode 2, though the scene has a single set of level
    // lists.
    objects[0]["components"][0]["respawnPlayer"] = false;
    play(objects, 2, 1);
    EXPECT_TRUE(active("/Levels/L1"));
    EXPECT_TRUE(active("/Tools/T1"));
    EXPECT_EQ(alert(), "first");
    expectVec3Near(object("/Tractor").transform().position(), bh::Vec3(0, 0, -5), 1e-5f);
    expectVec3Near(object("/Truck").transform().position(), bh::Vec3(4, 0, -5), 1e-5f);
}

// A stored level or vehicle outside the lists (an old or edited profile) is held to them where the
// set-up reads it, so the level is always set up.
TEST_F(LevelSetupTest, StoredValuesOutsideTheListsAreHeldToThem) {
    struct Case {
        int level, vehicle;
        bool bought;
        int playedLevel, playedVehicle;
    };
    // There are 3 levels and 2 vehicles. Level 4 is held to 3, and 0 or -5 to 1. Vehicle 1 is kept
    // when bought and falls back to 0 when not. Vehicle 2 falls back to 0 even when bought, since
    // no such body exists. The integer limits check that the arithmetic on the level does not
    // wrap.
    for (const Case c : {Case{4, 0, false, 3, 0}, Case{0, 1, true, 1, 1}, Case{-5, 1, false, 1, 0},
                         Case{INT32_MIN, 2, true, 1, 0}, Case{INT32_MAX, -1, false, 3, 0}}) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.vehicle));
        // The engine is stopped before its data folder is deleted and then started on an empty
        // one, so nothing stored by the previous case is read.
        stop();
        std::filesystem::remove_all(dir / "data");
        bh::Engine::Options o;
        o.dataDir = dir / "data";
        Json objects = levelScene();
        objects.push_back(Json::parse(kRewards));
        scene("GamePlay", objects.dump());
        start(o);
        bh::ModeSelection::ModeSelect = 1;
        // A stored 1 means the vehicle is bought, although the key reads the other way round.
        bh::settings().setInt("PlayerLocked" + std::to_string(c.vehicle), c.bought ? 1 : 0);
        bh::Preferences::Instance().setLevel(c.level);
        bh::Preferences::Instance().setCurrentPlayer(c.vehicle);
        eng().boot();
        frames(1);
        EXPECT_TRUE(active("/Levels/L" + std::to_string(c.playedLevel)));
        EXPECT_TRUE(active("/Tools/T" + std::to_string(c.playedLevel)));
        EXPECT_TRUE(active("/Tractor/Body" + std::to_string(c.playedVehicle)));
        EXPECT_EQ(bh::Preferences::Instance().Level(), c.playedLevel);
        // The corrected level must also be in the store, not just in the value handed out, so
        // later readers of the raw setting see 1 to 3 too.
        EXPECT_EQ(bh::settings().getInt("level"), c.playedLevel);
        EXPECT_EQ(bh::Preferences::Instance().CurrentPlayer(), c.playedVehicle);
        // A correction leaves a log line naming the rejected value, for example "settings: level
        // 4". The line is expected just for values that were changed.
        if (c.level != c.playedLevel) {
            EXPECT_NE(logLineWith("settings: level " + std::to_string(c.level)), "");
        }
        if (c.vehicle != c.playedVehicle) {
            EXPECT_NE(logLineWith("settings: vehicle " + std::to_string(c.vehicle)), "");
        }
    }
}

// Completing a level with every level already open keeps it so, instead of wrapping to negative.
TEST_F(LevelSetupTest, TheUnlockCountStopsAtItsTop) {
    play(levelScene(), 1, 1);
    // One more than this does not fit in an int, so a plain increment on completion would
    // overflow.
    bh::Preferences::Instance().setLevelUnlock(INT32_MAX);
    comp<bh::GameManager>("/Controller").LevelComplete();
    // 420 frames, about seven seconds, so that steps of the completion that come after a delay
    // have run before the count is read.
    frames(7 * 60);
    EXPECT_EQ(bh::Preferences::Instance().LevelUnlock(), INT32_MAX);
}

TEST_F(LevelSetupTest, TheFreeModeSetsUpNoLevelAndBriefsWithItsOwnText) {
    // Mode 0 is the free mode. Level 2 is stored as well, to show that it is ignored.
    play(levelScene(), 0, 2);
    EXPECT_TRUE(active("/Free"));
    EXPECT_FALSE(active("/Levels/L2"));
    EXPECT_FALSE(active("/Tools/T2"));
    EXPECT_FALSE(object("/Rewards/Alert").activeFlag());
    EXPECT_EQ(logLineWith("Level No:"), "");
    EXPECT_TRUE(active("/Tractor/Body0"));
    // Here the vehicle body itself is moved to the spawn point, whereas a level moves the Tractor
    // object above it.
    expectVec3Near(object("/Tractor/Body0").transform().position(), bh::Vec3(9, 0, 9), 1e-5f);
    // No briefing opened by itself, so it is asked for here, and its text comes from the constant
    // instead of the level's Instructions.
    comp<bh::LevelManager>("/Setup").OpenBriefing();
    EXPECT_EQ(alert(), bh::LevelManager::kFreeModeBriefing);
}

// ---- the content check of the level lists ----

class LevelListCheckTest : public EngineTest {
protected:
    // Writes the scene file, then reads the folder through fresh Assets and Content objects, so no
    // engine has to run and edits from an earlier call are picked up. Scene files written before
    // stay in the folder and are checked too.
    std::vector<std::string> check(const Json& objects, const std::string& sceneName = "GamePlay") {
        scene(sceneName, objects.dump());
        bh::Assets assets(dir);
        bh::Content content(dir, assets);
        return bh::checkLevelLists(content);
    }
    static bool mentions(const std::vector<std::string>& errors, const std::string& text) {
        for (auto& e : errors)
            if (e.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(LevelListCheckTest, EveryLevelListNeedsOneSetEntryPerLevel) {
    struct Case {
        const char* what;
        // Receives the LevelManager and the FreeMode component of a good scene and breaks one
        // thing in either.
        std::function<void(Json& setup, Json& free)> spoil;
        const char* error;  // nullptr: no error
    };
    // Each entry breaks one rule. Erasing index 2 of Instructions leaves 2 texts for 3 levels, and
    // a fourth tool button is an error just as a missing one would be. The first entry changes
    // nothing and guards against false alarms.
    const Case cases[] = {
        {"matching lists", [](Json&, Json&) {}, nullptr},
        {"a briefing missing", [](Json& s, Json&) { s["levelsClass"][0]["Instructions"].erase(2); },
         "Instructions has 2 entries, one per level needs 3"},
        {"an unset spawn point", [](Json& s, Json&) { s["levelsClass"][0]["PlayerSpawn"][1] = nullptr; },
         "PlayerSpawn has 1 unset entries"},
        {"a tool button too many", [](Json& s, Json&) { s["toolButton"].push_back("/Tools/T1"); },
         "toolButton has 4 entries"},
        {"no level lists", [](Json& s, Json&) { s["levelsClass"] = Json::array(); }, "levelsClass is empty"},
        {"vehicle lists that differ", [](Json&, Json& f) { f["players"].erase(1); }, "FreeMode.players has 1 entries"},
        {"no free-mode start place", [](Json&, Json& f) { f["spawnPoints"] = Json::array(); },
         "FreeMode.spawnPoints needs at least one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one case's damage does not reach the next.
        Json objects = levelScene();
        c.spoil(objects[0]["components"][0], objects[0]["components"][1]);
        const auto errors = check(objects);
        if (!c.error) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            EXPECT_TRUE(mentions(errors, c.error)) << (errors.empty() ? "no error" : errors.front());
            // The message must also say where to look: the scene file, then the path of the
            // object.
            EXPECT_TRUE(mentions(errors, "content/scenes/GamePlay.json: /Setup: "));
        }
    }
}

TEST_F(LevelListCheckTest, ALevelSceneWithoutSetUpIsAnErrorAndAMissingOneIsLeftToTheFileCheck) {
    EXPECT_TRUE(mentions(check(Json::parse(R"([{"name": "Empty"}])")), "no LevelManager"));
    // The check above wrote this file, so it has to go before the missing scene can be tried. With
    // just the Other scene left, the list check reports nothing.
    std::filesystem::remove(dir / "scenes/GamePlay.json");
    EXPECT_TRUE(check(Json::parse(R"([{"name": "Other"}])"), "Other").empty());
}

TEST_F(LevelListCheckTest, TheLevelSelectionNeedsOneButtonPerLevel) {
    const bh::TypeInfo* selection = bh::Registry::get().find("LevelSelection");
    // The content check can be tested here only if the selection screen is registered with its
    // levels field, so otherwise the test is skipped instead of failing.
    if (!selection || !selection->field("levels")) GTEST_SKIP() << "no level selection screen yet";
    // `buttons` buttons in its list and, when asked, a list of its own for mode 1 with `modeButtons`.
    const auto screen = [&](int buttons, int modeButtons = -1) {
        Json objects = Json::array();
        Json levels = Json::array();
        // Both lists name the same buttons from B0 up, so the longer list decides how many to
        // create. With modeButtons at -1 the mode list is left out altogether, which differs from
        // 0, an empty list.
        for (int i = 0; i < std::max(buttons, modeButtons); ++i)
            objects.push_back({{"name", "B" + std::to_string(i)}, {"components", Json::parse(R"([{"type": "Button"}])")}});
        for (int i = 0; i < buttons; ++i) levels.push_back("/B" + std::to_string(i));
        Json component = {{"type", "LevelSelection"}, {"levels", levels}};
        if (modeButtons >= 0) {
            Json own = Json::array();
            for (int i = 0; i < modeButtons; ++i) own.push_back("/B" + std::to_string(i));
            component["modeLevels"] = Json::array({own});
        }
        objects.push_back({{"name", "Screen"}, {"components", Json::array({component})}});
        scene("LevelSelection", objects.dump());
    };
    // Each call of screen() overwrites the selection scene, and check() then compares it with the
    // 3 levels of the level scene.
    screen(2);
    EXPECT_TRUE(mentions(check(levelScene()), "LevelSelection.levels has 2 buttons, the level scene 3 levels"));
    screen(0);
    EXPECT_TRUE(mentions(check(levelScene()), "LevelSelection has no level buttons"));
    screen(3);
    EXPECT_TRUE(check(levelScene()).empty());
    // The list per mode is optional in the type, so its cases run when the field exists. A list of
    // 2 is an error even beside a complete shared list of 3. With no shared buttons, a mode list
    // of 3 is enough, but one of 2 is still reported.
    if (selection->field("modeLevels")) {
        screen(3, 2);
        EXPECT_TRUE(mentions(check(levelScene()), "LevelSelection.modeLevels[0] has 2 buttons"));
        screen(0, 3);
        EXPECT_TRUE(check(levelScene()).empty());
        screen(0, 2);
        EXPECT_TRUE(mentions(check(levelScene()), "LevelSelection.modeLevels[0] has 2 buttons"));
    }
}

// ---- the paint button ----

TEST_F(LevelSetupTest, ThePaintButtonPicksEachTextureOfItsListAndWithoutOneKeepsThePaint) {
    std::filesystem::create_directories(dir / "textures");
    std::filesystem::create_directories(dir / "materials");
    // The files hold no real image. The test compares paths and pointers, so it needs the textures
    // to exist, not to be readable pictures.
    for (const char* t : {"a", "b", "c", "start"}) write(std::string("textures/") + t + ".png", "png");
    write("materials/paint.json", R"({"mainTexture": "textures/start.png"})");
    Json objects = levelScene();
    objects[1]["components"][0]["finalMaterial"] = "materials/paint.json";
    objects[1]["components"][0]["playerTexture"] = Json::array({"textures/a.png", "textures/b.png", "textures/c.png"});
    play(objects, 1, 1);
    auto& gm = comp<bh::GameManager>("/Controller");
    std::set<std::string> seen;
    // If the pick is random with equal odds, the chance that 60 presses miss one of three textures
    // is about 3 * (2/3)^60, below one in a billion. The exact comparison after the loop also
    // rules out the starting texture.
    for (int i = 0; i < 60; ++i) {
        gm.ButtonForTexrures();
        seen.insert(gm.finalMaterial->mainTexture->path());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"textures/a.png", "textures/b.png", "textures/c.png"}));
    const auto before = gm.finalMaterial->mainTexture;
    // An empty list leaves nothing to choose from, so the press must keep the very same texture
    // object.
    gm.playerTexture.clear();
    gm.ButtonForTexrures();
    EXPECT_EQ(gm.finalMaterial->mainTexture, before);
}

// ---- the key pause ----

TEST_F(LevelSetupTest, EachSlowMotionKeySetsItsTimeScaleAndTheFirstInTableOrderWins) {
    play(Json::parse(R"([{"name": "Keys", "components": [{"type": "KeyPressPaused"}]}])"), 1, 1);
    using K = bh::KeyCode;
    struct Case {
        std::vector<K> keys;
        float scale;
    };
    // The cases run in one engine and build on each other. The pairs show the precedence: 8 beats
    // 0, 7 beats 9 and 9 beats 0, whatever order they are pressed in. The key 0 after 7 shows that
    // input still works at time scale 0, and Q, which has no entry, keeps the 0.3 before it.
    const Case cases[] = {{{K::Alpha8}, 0.05f}, {{K::Alpha0}, 1},           {{K::Alpha9}, 0.3f},
                          {{K::Alpha7}, 0},      {{K::Alpha0}, 1},           {{K::Alpha0, K::Alpha8}, 0.05f},
                          {{K::Alpha9, K::Alpha7}, 0}, {{K::Alpha0, K::Alpha9}, 0.3f}, {{K::Q}, 0.3f}};
    for (const Case& c : cases) {
        for (K k : c.keys) bh::input().setKey(k, true);
        frames(1);
        // The keys are released for a frame so that the next case counts as a new press. The scale
        // is read after that, which shows that it lasts beyond the release.
        for (K k : c.keys) bh::input().setKey(k, false);
        frames(1);
        EXPECT_FLOAT_EQ(eng().timeScale(), c.scale) << "after " << bh::keyName(c.keys[0]);
    }
}

}  // namespace
}  // namespace bhtest
