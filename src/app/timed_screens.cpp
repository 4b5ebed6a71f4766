/*
 * Each routine or button here ends by asking the scene fader for a change by scene name; the fader
 * does the loading.
 */
#include "app/timed_screens.h"

#include "ads/max_mediation.h"
#include "app/scene_fader.h"

namespace bh {

void SplashScene::onStart() { startRoutine(openMenu()); }

Routine SplashScene::openMenu() {
    co_await wait(8.5);
    SimpleSceneFader::ChangeSceneWithFade("MainMenu");
}

void LoadingScene::onStart() {
    // Set before the routine starts because its waits run in game time: a scale of 0 left over
    // from a paused level would hold them forever.
    engine().setTimeScale(1);
    startRoutine(openLevel());
}

Routine LoadingScene::openLevel() {
    co_await wait(9);
    // Without an ad service there is no banner to hide.
    if (MaxMediation* ads = MaxMediation::Instance()) ads->HideRectBanner();
    co_await wait(0.5);
    SimpleSceneFader::ChangeSceneWithFade("GamePlay");
}

void MainCamScene1::OpenScene2Button() { SimpleSceneFader::ChangeSceneWithFade("Scene 2"); }
void MainCamScene1::describe(TypeBuilder<MainCamScene1>& t) { t.op("OpenScene2Button", &MainCamScene1::OpenScene2Button); }

void MainCamScene2::OpenScene1Button() { SimpleSceneFader::ChangeSceneWithFade("Scene 1"); }
void MainCamScene2::describe(TypeBuilder<MainCamScene2>& t) { t.op("OpenScene1Button", &MainCamScene2::OpenScene1Button); }

}  // namespace bh
