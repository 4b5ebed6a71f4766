// The one list of every registered type: the engine's own, then the game's, subsystem by subsystem.
#include "app/preferences.h"
#include "app/scene_fader.h"
#include "app/timed_screens.h"
#include "platform/engine.h"
#include "platform/touch_input.h"

namespace bh {

void registerAllTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry& r = Registry::get();
    registerEngineTypes(r);

    // Application frame and profile.
    r.singleton<Preferences>("Preferences", [] () -> Preferences& { return Preferences::Instance(); });
    r.component<SimpleSceneFader>("SimpleSceneFader");
    r.component<SSF_Add>("SSF_Add");
    r.component<KeepAcrossScenes>("KeepAcrossScenes");
    r.component<SplashScene>("SplashScene");
    r.component<LoadingScene>("LoadingScene");
    r.component<MainCamScene1>("MainCamScene1");
    r.component<MainCamScene2>("MainCamScene2");
}

}  // namespace bh
