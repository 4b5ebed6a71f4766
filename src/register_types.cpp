// The one list of every registered type: the engine's own, then the game's, subsystem by subsystem.
#include "ads/max_mediation.h"
#include "app/analytics_events.h"
#include "app/preferences.h"
#include "app/scene_fader.h"
#include "app/timed_screens.h"
#include "menus/rewarded_manager.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/touch_input.h"
#include "platform/tween.h"
#include "vehicle/attachments.h"
#include "vehicle/cabin.h"
#include "vehicle/camera_orbit.h"
#include "vehicle/controls_panel.h"
#include "vehicle/front_arm.h"
#include "vehicle/front_bucket.h"
#include "vehicle/front_lift.h"
#include "vehicle/rear_arm.h"
#include "vehicle/rotate_camera.h"
#include "vehicle/ticks.h"
#include "vehicle/wheel_mover.h"

namespace bh {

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

    // Menus and progression.
    r.component<RewardedManager>("RewardedManager");

    // Vehicle operation: cabin, panels and cameras.
    r.component<Cabin>("Cabin");
    r.component<AttachableMechanism>("AttachableMechanism");
    r.component<ControlsMechanism>("ControlsMechanism");
    r.component<TaskManager>("TaskManager");
    r.component<WheelMover>("WheelMover");
    r.component<CameraOrbitEx>("CameraOrbitEx");
    r.component<RotateCamera>("RotateCamera");

    // Vehicle operation: arms.
    r.component<RearArron>("RearArron");
    r.component<FrontArrow>("FrontArrow");
    r.component<FrontBucket>("FrontBucket");
    r.component<Ticks>("Ticks");
    r.component<FrontLift>("FrontLift");

    // Ads and promotion.
    r.component<MaxMediation>("MaxMediation");
}

}  // namespace bh
