// The one list of every registered type: the engine's own, then the game's, subsystem by subsystem.
// Each subsystem lists its types in its own folder (level_types.cpp, menu_types.cpp, ...).
#include "ads/cross_promo.h"
#include "ads/max_mediation.h"
#include "app/analytics_events.h"
#include "app/preferences.h"
#include "app/scene_fader.h"
#include "app/timed_screens.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/touch_input.h"
#include "platform/tween.h"

namespace bh {

void registerLevelTypes(Registry& r);
void registerMenuTypes(Registry& r);
void registerVehicleTypes(Registry& r);
void registerTaskTypes(Registry& r);

void registerAllTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry& r = Registry::get();
    registerEngineTypes(r);
    registerTweenTypes(r);
    registerAdsSdkTypes(r);

    // Application frame and profile.
    r.singleton<Preferences>("Preferences", [] () -> Preferences& { return Preferences::Instance(); });
    r.component<SimpleSceneFader>("SimpleSceneFader");
    r.component<SSF_Add>("SSF_Add");
    r.component<KeepAcrossScenes>("KeepAcrossScenes");
    r.component<SplashScene>("SplashScene");
    r.component<LoadingScene>("LoadingScene");
    r.component<MainCamScene1>("MainCamScene1");
    r.component<MainCamScene2>("MainCamScene2");
    r.component<LogEvent>("LogEvent");

    registerLevelTypes(r);
    registerMenuTypes(r);
    registerVehicleTypes(r);
    registerTaskTypes(r);

    // Ads and promotion.
    r.component<MaxMediation>("MaxMediation");
    r.component<CrossPromo>("CrossPromo");
}

}  // namespace bh
