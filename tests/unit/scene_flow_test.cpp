// The scene chain and its fade, on the shipped content.
#include "app/scene_fader.h"
#include "app_fixture.h"

namespace bh {
namespace {

using test::GameRun;
using test::TempDir;

// Looks the fader up on each call, so no test holds a reference across a scene load. EXPECT is
// used because a function that returns a value cannot contain ASSERT.
SimpleSceneFader& fader() {
    auto* f = engine().findComponent<SimpleSceneFader>(true);
    EXPECT_NE(f, nullptr);
    return *f;
}

float overlayAlpha() { return fader().img->color.a; }
// The tests see -1 at rest and 100 while a change is running.
int sortingOrder() { return fader().object().getComponent<Canvas>()->sortingOrder; }

// Follows one change through both halves. The load is timed in frames, the clearing in physics
// steps: at 0.04 of alpha per step, a full overlay needs 1 / 0.04 = 25 steps.
TEST(SceneFlow, DefaultFadeLoadsAfterHalfASecondAndClearsTwentyFiveStepsLater) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("MainMenu");
    run.frames(2);
    EXPECT_EQ(sortingOrder(), -1);

    SimpleSceneFader::ChangeSceneWithFade("ModeSelection");
    EXPECT_EQ(sortingOrder(), 100);
    // The target travels through the settings store, and its key is gone again once the change has
    // ended.
    EXPECT_EQ(settings().getString("SceneToLoad"), "ModeSelection");
    EXPECT_NEAR(SimpleSceneFader::alphaAdd, 0.04f, 1e-6f);

    int frames = 0;
    // The limit of 120 frames, two seconds, ends the loop if the scene never changes.
    while (engine().activeSceneName() != "ModeSelection" && frames < 120) {
        run.frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 30);  // 0.5 s at 60 frames per second
    // The tolerance is a little more than one alpha step of 0.04.
    EXPECT_NEAR(overlayAlpha(), 1.0f, 0.05f);
    EXPECT_TRUE(SimpleSceneFader::isSceneChanging);

    const uint64_t loadedAt = engine().physicsSteps();
    while (SimpleSceneFader::isSceneChanging && engine().physicsSteps() < loadedAt + 100) run.frames(1);
    const uint64_t steps = engine().physicsSteps() - loadedAt;
    EXPECT_EQ(steps, 25u);
    // Repeated float steps need not land exactly on zero, so a slightly negative alpha is
    // accepted.
    EXPECT_LE(overlayAlpha(), 0.0f);
    EXPECT_FALSE(settings().hasKey("SceneToLoad"));
    EXPECT_EQ(sortingOrder(), -1);
    EXPECT_EQ(SimpleSceneFader::defaultTime, 1.0f);
    // The overlay is the one of the first scene, kept; the new scene's SSF_Add made no second one.
    EXPECT_EQ(engine().findAllTagged("SceneFader").size(), 1u);
}

// Both requests schedule a load, due at 0.5 s and 0.6 s, and each reads the stored target when it
// fires. At 0.55 s the first load has therefore already opened LevelSelection; by 0.7 s the second
// has opened it again.
TEST(SceneFlow, ASecondRequestReplacesTheTargetOfTheFirst) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("MainMenu");
    run.frames(2);
    SimpleSceneFader::ChangeSceneWithFade("ModeSelection");
    run.seconds(0.1);
    SimpleSceneFader::ChangeSceneWithFade("LevelSelection");
    run.seconds(0.45);
    EXPECT_EQ(engine().activeSceneName(), "LevelSelection");
    // The reference turns false when its object is destroyed, which reveals a reload that the
    // scene name alone would hide.
    Ref<SceneObject> first = engine().rootNamed("Canvas");
    ASSERT_TRUE(first);
    run.seconds(0.15);  // the second scheduled load takes the same stored target again
    EXPECT_EQ(engine().activeSceneName(), "LevelSelection");
    EXPECT_FALSE(first) << "the scene was loaded a second time";
    run.seconds(1);
    EXPECT_FALSE(SimpleSceneFader::isSceneChanging);
    EXPECT_FALSE(settings().hasKey("SceneToLoad"));
}

TEST(SceneFlow, SplashAndLoadingWaitInGameTime) {
    TempDir dir;
    GameRun run(dir.path);
    run.engine->boot();
    run.frames(1);
    run.engine->setTimeScale(0.5f);
    run.seconds(16.9);  // 8.45 s of game time: not yet
    EXPECT_EQ(engine().activeSceneName(), "Splash");
    EXPECT_FALSE(SimpleSceneFader::isSceneChanging);
    // At half speed this adds 0.1 s of game time, reaching about 8.55 s, so the splash wait ends
    // between the two checks.
    run.seconds(0.2);
    EXPECT_TRUE(SimpleSceneFader::isSceneChanging);
    run.seconds(2.5);
    EXPECT_EQ(engine().activeSceneName(), "MainMenu");
    EXPECT_EQ(engine().timeScale(), 1.0f);  // the main menu restores the normal clock
    run.engine->setTimeScale(0.5f);         // the fade to the loading screen runs slowed again

    // The loading screen puts the time scale back to 1 itself and waits 9.5 s before the level.
    SimpleSceneFader::ChangeSceneWithFade("LoadingScene");
    // The 0.5 s of game time before the load takes about one second here, so the loading screen
    // has been up for roughly 1.5 s afterwards.
    run.seconds(2.5);  // the fade runs at time scale 0.5 until the loading screen starts
    ASSERT_EQ(engine().activeSceneName(), "LoadingScene");
    EXPECT_EQ(engine().timeScale(), 1.0f);
    run.seconds(8.5);
    EXPECT_EQ(engine().activeSceneName(), "LoadingScene");
    // Brings the loading screen to about 12 s, past its wait and the fade that follows.
    run.seconds(2);
    EXPECT_EQ(engine().activeSceneName(), "GamePlay");
}

// Both the scheduled load and the overlay follow game time: three seconds at scale 0 leave the
// alpha at exactly 0. Once the scale is 1, the load comes after the usual half second, within the
// 0.6 s given.
TEST(SceneFlow, TimeScaleZeroHoldsAChange) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("MainMenu");
    run.frames(2);
    engine().setTimeScale(0);
    SimpleSceneFader::ChangeSceneWithFade("ModeSelection");
    run.seconds(3);
    EXPECT_EQ(engine().activeSceneName(), "MainMenu");
    EXPECT_EQ(overlayAlpha(), 0.0f);
    engine().setTimeScale(1);
    run.seconds(0.6);
    EXPECT_EQ(engine().activeSceneName(), "ModeSelection");
}

// Going to Scene 2 and back creates a second Keeper from the content of Scene 1. That copy must
// go, while the reference taken at the start must still be valid.
TEST(SceneFlow, KeepAcrossScenesKeepsTheFirstAndRemovesLaterCopies) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("Scene 1");
    run.frames(2);
    Ref<SceneObject> keeper = engine().rootNamed("Keeper");
    ASSERT_TRUE(keeper);
    EXPECT_TRUE(keeper->persistent());
    EXPECT_TRUE(run.logged("Dont destroy : Keeper"));

    ASSERT_TRUE(engine().rootNamed("Canvas")->findPath("Open")->getComponent<Button>()->click());
    // Longer than a whole change, which takes about one second, so the next click does not meet a
    // running fade.
    run.seconds(1.5);
    ASSERT_EQ(engine().activeSceneName(), "Scene 2");
    engine().rootNamed("Canvas")->findPath("Open")->getComponent<Button>()->click();
    run.seconds(1.5);
    ASSERT_EQ(engine().activeSceneName(), "Scene 1");

    int keepers = 0;
    engine().forEachObject([&](SceneObject& o) {
        keepers += o.name() == "Keeper";
        return true;
    });
    EXPECT_EQ(keepers, 1);
    EXPECT_TRUE(keeper) << "the first keeper must stay";
    int lines = 0;
    for (auto& l : engine().log().lines()) lines += l == "Dont destroy : Keeper";
    // The removed copy logs the line as well, so two lines go with one remaining keeper.
    EXPECT_EQ(lines, 2);
}

// The second given covers the load attempt at 0.5 s and the clearing after it. The overlay must
// clear even though no new scene arrived, or it would go on covering the menu.
TEST(SceneFlow, AnUnknownTargetLeavesTheGameWhereItIsWithTheOverlayClear) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("MainMenu");
    run.frames(2);
    SimpleSceneFader::ChangeSceneWithFade("NoSuchScene");
    run.seconds(1);
    EXPECT_EQ(engine().activeSceneName(), "MainMenu");
    EXPECT_FALSE(SimpleSceneFader::isSceneChanging);
    EXPECT_LE(overlayAlpha(), 0.0f);
    EXPECT_EQ(sortingOrder(), -1);
}

}  // namespace
}  // namespace bh
