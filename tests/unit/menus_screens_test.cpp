// The menu screens on the shipped content: the main menu's click sound and start, the mode
// screen's way on, and the garage across launches.
#include "app/preferences.h"
#include "app_fixture.h"
#include "menus/main_menu_ui.h"
#include "menus/mode_selection.h"
#include "menus/player_selection.h"
#include "platform/settings_store.h"

namespace bh {
namespace {

using test::GameRun;
using test::TempDir;

// Finds a component in the loaded scene for a test to act on. A missing one throws, so the test
// fails with a message instead of dereferencing null. The reference belongs to the current scene,
// so tests ask again after a scene change.
template <class T>
T& only() {
    T* c = engine().findComponent<T>(true);
    if (!c) throw std::runtime_error("no component of the asked type in the scene");
    return *c;
}

TEST(MenuMainMenu, ClickSoundComesWithPlayMoreGamesAndRateOnly) {
    const struct {
        const char* op;
        bool sound;
    } cases[] = {{"Play", true}, {"MoreFun", true}, {"RateUS", true}, {"Privacy", false}, {"FreeCash", false}};
    // Each case gets its own directory and game, so a play count of 1 can only come from the one
    // operation run here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        TempDir dir;
        GameRun run(dir.path);
        run.start("MainMenu");
        run.frames(2);
        MainMenuUI& menu = only<MainMenuUI>();
        ASSERT_TRUE(menu.srcBtnClick);
        ASSERT_TRUE(engine().runOperation(menu, c.op));
        EXPECT_EQ(menu.srcBtnClick->playCount(), c.sound ? 1 : 0);
        if (c.sound) {
            EXPECT_EQ(menu.srcBtnClick->clip, menu.BtnClickClip);
        }
    }
}

TEST(MenuMainMenu, StartLiftsThePauseThatALevelLeft) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("ModeSelection");
    run.frames(1);
    // Time scale and audio pause are set on the engine, not on a scene object, and loadSceneNow
    // follows at once. The values checked after the next frame are therefore those the main menu
    // leaves.
    engine().setTimeScale(0);
    engine().setAudioPaused(true);
    engine().loadSceneNow("MainMenu");
    run.frames(1);
    EXPECT_EQ(engine().timeScale(), 1.0f);
    EXPECT_FALSE(engine().audioPaused());
    // The clock runs again: a change of scene goes through.
    ASSERT_TRUE(engine().runOperation(only<MainMenuUI>(), "Play"));
    run.seconds(1);
    EXPECT_EQ(engine().activeSceneName(), "ModeSelection");
}

TEST(MenuModeSelection, PlayGoesToTheLevelScreenForLevelModesOnly) {
    // Modes 1 to 3 lead to the level screen. 0 and 4 test the values just outside that range, and
    // -1 a negative one; all three go straight to the garage.
    const struct {
        int mode;
        const char* scene;
    } cases[] = {{0, "PlayerSelection"},  {1, "LevelSelection"}, {2, "LevelSelection"}, {3, "LevelSelection"},
                 {4, "PlayerSelection"},  {-1, "PlayerSelection"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        GameRun run(dir.path);
        run.start("ModeSelection");
        run.frames(1);
        ModeSelection::ModeSelect = c.mode;
        ASSERT_TRUE(engine().runOperation(only<ModeSelection>(), "PlayToNext"));
        run.seconds(1);
        EXPECT_EQ(engine().activeSceneName(), c.scene);
        EXPECT_EQ(ModeSelection::ModeSelect, c.mode) << "the mode outlives the scene change";
    }
}

TEST(MenuModeSelection, ANewLaunchStartsInTheFreeMode) {
    TempDir dir;
    {
        GameRun run(dir.path);
        ModeSelection::ModeSelect = 2;
    }
    GameRun run(dir.path);
    EXPECT_EQ(ModeSelection::ModeSelect, 0);
}

TEST(MenuGarage, ABoughtVehicleStaysBoughtAfterARestart) {
    // Declared outside the block so that it outlives the first game: the second launch reads what
    // the first one saved there.
    TempDir dir;
    {
        GameRun run(dir.path);
        run.start("PlayerSelection");
        run.frames(2);
        // The check for 0 cash after the restart relies on this amount being spent in full.
        Preferences::Instance().setCash(2000);
        PlayerSelection& garage = only<PlayerSelection>();
        ASSERT_TRUE(engine().runOperation(garage, "Next"));
        ASSERT_TRUE(garage.LockSprite->activeFlag());
        ASSERT_TRUE(engine().runOperation(garage, "Buy"));
        EXPECT_FALSE(garage.LockSprite->activeFlag());
    }
    GameRun run(dir.path);
    run.start("PlayerSelection");
    run.frames(2);
    PlayerSelection& garage = only<PlayerSelection>();
    // The flag still says locked, so the hidden lock sprite below must come from the saved
    // purchase.
    EXPECT_TRUE(garage.playersData[1].isLocked) << "the scene's record is as it was";
    ASSERT_TRUE(engine().runOperation(garage, "Next"));
    EXPECT_FALSE(garage.LockSprite->activeFlag());
    EXPECT_FALSE(garage.BuyButton->activeFlag());
    EXPECT_TRUE(garage.PlayButton->activeFlag());
    EXPECT_EQ(Preferences::Instance().Cash(), 0);
    EXPECT_EQ(Preferences::Instance().CurrentPlayer(), 1);
}

TEST(MenuGarage, WithTwoVehiclesBothEndsCanStillStepBack) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("PlayerSelection");
    run.frames(2);
    PlayerSelection& garage = only<PlayerSelection>();
    // With two entries, index 0 is the first and 1 the last, so every step lands on an end. Next,
    // Previous, Next gives 1, 0, 1, and exactly one of the two buttons must be usable each time.
    garage.playersData.resize(2);
    for (const char* op : {"Next", "Previous", "Next"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(engine().runOperation(garage, op));
        const bool atLast = garage.playerID == 1;
        EXPECT_EQ(garage.NextButton->interactable, !atLast);
        EXPECT_EQ(garage.PreviousButton->interactable, atLast);
    }
}

}  // namespace
}  // namespace bh
