// The saved profile: defaults, saving all four keys on every set, reloading, reset.
#include "app/preferences.h"
#include "menus/rewarded_manager.h"
#include "app_fixture.h"

#include <fstream>

namespace bh {
namespace {

using test::GameRun;
using test::TempDir;

// An empty folder must give level 1, unlocked level 1, player 0 and no coins. The address
// comparison pins that Instance() hands out one shared object, which is why the other tests may
// call it afresh on each line.
TEST(Profile, FirstRunHasTheDefaults) {
    TempDir dir;
    GameRun run(dir.path);
    auto& p = Preferences::Instance();
    EXPECT_EQ(p.Level(), 1);
    EXPECT_EQ(p.LevelUnlock(), 1);
    EXPECT_EQ(p.CurrentPlayer(), 0);
    EXPECT_EQ(p.Cash(), 0);
    EXPECT_EQ(&p, &Preferences::Instance());
    EXPECT_FALSE(settings().hasKey("level"));  // nothing is written until a value is set
}

TEST(Profile, EverySetSavesAllFourKeysAndTheyComeBackInTheNextLaunch) {
    TempDir dir;
    {
        GameRun run(dir.path);
        Preferences::Instance().setCash(50);
        // The whole profile is on disk at once: a second store on the same file sees it.
        for (const char* key : {"level", "levelUnlock", "currentPlayer", "coins"}) EXPECT_TRUE(settings().hasKey(key)) << key;
        // A second store opened on the same file while the run still holds its own, so the values
        // checked here have come through the file and not from the memory of Preferences.
        auto other = SettingsStore::open(dir.path / "settings.db", [](const std::string&) {});
        EXPECT_EQ(other->getInt("coins"), 50);
        EXPECT_EQ(other->getInt("level"), 1);
        EXPECT_EQ(other->getInt("levelUnlock"), 1);
        EXPECT_EQ(other->getInt("currentPlayer"), 0);
        // A save writes all four keys, also those whose value did not change.
        other->setInt("level", 9);
        // Puts level 9 on disk while the running Preferences still hold 1. The setCash(51) that
        // follows must write 1 over it; a save of changed keys only would leave the 9.
        other->flush();
        Preferences::Instance().setCash(51);
        EXPECT_EQ(SettingsStore::open(dir.path / "settings.db", [](const std::string&) {})->getInt("level"), 1);
        Preferences::Instance().setLevel(4);
        Preferences::Instance().setLevelUnlock(7);
        Preferences::Instance().setCurrentPlayer(2);
    }
    // The inner block has ended the first run, so the second has only the file to read. It must
    // find the last value set for each key: 4, 7, 2 and 51.
    GameRun second(dir.path);
    auto& p = Preferences::Instance();
    EXPECT_EQ(p.Level(), 4);
    EXPECT_EQ(p.LevelUnlock(), 7);
    EXPECT_EQ(p.CurrentPlayer(), 2);
    EXPECT_EQ(p.Cash(), 51);
}

// The store also gets two keys that are not part of the profile, to show that Reset clears
// everything. It must not save the defaults afterwards either, or the four profile keys would be
// back and keys() would not be empty.
TEST(Profile, ResetErasesTheWholeStoreAndReloadsDefaults) {
    TempDir dir;
    {
        GameRun run(dir.path);
        Preferences::Instance().setCash(900);
        Preferences::Instance().setLevel(3);
        settings().setInt("PlayerLocked2", 1);
        settings().setString("SceneToLoad", "GamePlay");
        settings().flush();
        Preferences::Instance().Reset();
        EXPECT_EQ(Preferences::Instance().Cash(), 0);
        EXPECT_EQ(Preferences::Instance().Level(), 1);
        EXPECT_TRUE(settings().keys().empty());
    }
    GameRun second(dir.path);
    EXPECT_TRUE(settings().keys().empty());
}

TEST(Profile, RegisteredPropertiesGoThroughTheSetter) {
    TempDir dir;
    GameRun run(dir.path);
    const TypeInfo* t = Registry::get().find("Preferences");
    ASSERT_NE(t, nullptr);
    const FieldInfo* cash = t->field("Cash");
    ASSERT_NE(cash, nullptr);
    // Reading a field needs a context that resolves references. A plain number refers to nothing,
    // so every lookup can answer null.
    struct NoRefs : ReadContext {
        SceneObject* resolveObject(const std::string&) override { return nullptr; }
        SceneObject* resolvePrefab(const std::string&) override { return nullptr; }
        std::shared_ptr<Asset> loadAsset(const std::string&, const std::string&) override { return nullptr; }
    } ctx;
    // Finding 75 in the store under "coins" shows that the registered field calls the saving
    // setter; a bare write to the member would leave the store without it.
    cash->read(t->instance(), Json(75), ctx);
    EXPECT_EQ(settings().getInt("coins"), 75);
    EXPECT_EQ(cash->write(t->instance()), Json(75));
}

TEST(Profile, ACorruptStoreIsMovedAsideAndTheGameStartsFromDefaults) {
    TempDir dir;
    {
        // The block closes the stream, so the text has reached the file before the run opens it.
        std::ofstream f(dir.path / "settings.db", std::ios::binary);
        f << "this is not a settings store, whatever it once was";
    }
    GameRun run(dir.path);
    run.start("MainMenu");
    run.frames(2);
    EXPECT_EQ(Preferences::Instance().Cash(), 0);
    Preferences::Instance().setCash(10);

    int asideFiles = 0, lines = 0;
    // rfind with position 0 can match only at the start of the name, so this adds 1 for each file
    // that begins with the prefix; settings.db itself does not count.
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        asideFiles += e.path().filename().string().rfind("settings.db.corrupt-", 0) == 0;
    for (auto& l : engine().log().lines()) lines += l.find("settings.db") != std::string::npos;
    EXPECT_EQ(asideFiles, 1);
    EXPECT_EQ(lines, 1);
    auto again = SettingsStore::open(dir.path / "settings.db", [](const std::string&) {});
    EXPECT_EQ(again->getInt("coins"), 10);
}

TEST(Profile, StoredValuesOfTheWrongKindCountAsAbsentAndTheUnlockIsAtLeastOne) {
    TempDir dir;
    {
        auto store = SettingsStore::open(dir.path / "settings.db", [](const std::string&) {});
        // The text "9999" must not be converted: Cash is 0, not 9999. The level of 2 beside it is
        // valid and comes through unchanged.
        store->setString("coins", "9999");
        store->setInt("levelUnlock", -4);
        store->setInt("level", 2);
        ASSERT_TRUE(store->flush());
    }
    GameRun run(dir.path);
    auto& p = Preferences::Instance();
    EXPECT_EQ(p.Cash(), 0);
    EXPECT_EQ(p.LevelUnlock(), 1);
    EXPECT_EQ(p.Level(), 2);
    EXPECT_TRUE(run.logged("settings: \"coins\" holds text, not a number; it counts as absent (0)"));
    EXPECT_TRUE(run.logged("settings: \"levelUnlock\" -4 is below 1; 1 is used"));
}

// When the machine keeps the store from saving, the player reads why on screen, once, and the
// progress of the session is saved as soon as the store can write again.
TEST(Profile, APlayerIsToldOnScreenWhenProgressCannotBeSaved) {
    TempDir dir;
    {
        auto store = SettingsStore::open(dir.path / "settings.db", [](const std::string&) {});
        store->setInt("coins", 300);
        ASSERT_TRUE(store->flush());
    }
    const auto shm = dir.path / "settings.db-shm";
    // Removing a path that does not exist is no error, so this works whether or not the file was
    // left behind. With a folder in its place the store can still read the 300 coins but cannot
    // save.
    std::filesystem::remove(shm);
    std::filesystem::create_directory(shm);

    GameRun run(dir.path);
    run.start("MainMenu");
    run.frames(2);
    EXPECT_EQ(Preferences::Instance().Cash(), 300);
    RewardedManager* alerts = RewardedManager::Instance();
    ASSERT_NE(alerts, nullptr);
    ASSERT_TRUE(alerts->alertMessage->activeFlag());
    const std::string shown = alerts->alertMessage->child(0)->child(0)->getComponent<Text>()->text;
    EXPECT_EQ(shown.rfind("Progress cannot be saved: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("settings.db"), std::string::npos) << shown;

    alerts->HideMessage();
    Preferences::Instance().setCash(310);
    EXPECT_FALSE(alerts->alertMessage->activeFlag()) << "told once, not at every change";

    // remove also deletes an empty folder. The next set then saves the whole profile, so nothing
    // from the failed saves has to be replayed.
    std::filesystem::remove(shm);
    Preferences::Instance().setCash(320);
    EXPECT_EQ(settings().saveProblem(), "");
    EXPECT_EQ(SettingsStore::open(dir.path / "settings.db", [](const std::string&) {})->getInt("coins"), 320);
}

}  // namespace
}  // namespace bh
