#include "app/scene_fader.h"

#include "platform/settings_store.h"

namespace bh {

namespace {
const char* const kSceneToLoad = "SceneToLoad";
const char* const kFaderTag = "SceneFader";
}  // namespace

bool SimpleSceneFader::isSceneChanging = false;
float SimpleSceneFader::defaultTime = 1;
float SimpleSceneFader::alphaAdd = 0;

void SimpleSceneFader::ChangeSceneWithFade(const std::string& sceneName) {
    SceneObject* overlay = engine().findTagged(kFaderTag);
    SimpleSceneFader* fader = overlay ? overlay->getComponent<SimpleSceneFader>() : nullptr;
    if (!fader) {
        // No overlay in this scene: change without a fade rather than not at all.
        logLine("No scene fader; loading \"" + sceneName + "\" without a fade");
        engine().loadScene(sceneName);
        return;
    }
    isSceneChanging = true;
    alphaAdd = 1.0f / (defaultTime * 0.5f * 50.0f);
    settings().setString(kSceneToLoad, sceneName);
    settings().flush();
    Ref<SimpleSceneFader> self(fader);
    fader->callAfter(defaultTime * 0.5, [self] {
        if (self) self->ChangeScene();
    });
    if (auto* canvas = overlay->getComponent<Canvas>()) canvas->sortingOrder = 100;
}

void SimpleSceneFader::ChangeSceneWithFade(const std::string& sceneName, float time) {
    defaultTime = time;
    ChangeSceneWithFade(sceneName);
}

void SimpleSceneFader::ChangeScene() {
    const std::string target = settings().getString(kSceneToLoad, "");
    if (!engine().loadScene(target)) abandonChange();
}

void SimpleSceneFader::abandonChange() {
    // The target cannot be loaded: clear the overlay so that the game stays usable here.
    if (img) img->color = Color{0, 0, 0, 0};
    ResetData();
}

void SimpleSceneFader::ResetData() {
    SceneObject* first = object().child(0);
    img = first ? first->getComponent<Image>() : nullptr;
    isSceneChanging = false;
    sceneChanged = false;
    defaultTime = 1;
    alphaAdd = 0;
    if (auto* canvas = object().getComponent<Canvas>()) canvas->sortingOrder = -1;
    if (settings().hasKey(kSceneToLoad)) {
        settings().deleteKey(kSceneToLoad);
        settings().flush();
    }
}

void SimpleSceneFader::onStart() {
    engine().keepAcrossLoads(object());
    ResetData();
}

bool SimpleSceneFader::targetIsActive() const {
    SettingsStore& s = settings();
    return s.hasKey(kSceneToLoad) && engine().activeSceneName() == s.getString(kSceneToLoad, "");
}

void SimpleSceneFader::onUpdate() {
    sceneChanged = targetIsActive();
    // A load that failed at the end of a frame (broken scene file) must not leave the screen black.
    const std::string& failed = engine().lastFailedLoad();
    if (isSceneChanging && !sceneChanged && !failed.empty() && failed == settings().getString(kSceneToLoad, ""))
        abandonChange();
}

void SimpleSceneFader::onPhysicsStep() {
    if (!isSceneChanging) return;
    // Physics steps come before the frame's updates: look at the scene now, so that the first step
    // in the new scene already fades out, and a request made during a fade-out turns it round
    // instead of being cleared away with the old one.
    sceneChanged = targetIsActive();
    if (!img) {
        // Nothing to fade: the change still completes.
        if (sceneChanged) ResetData();
        return;
    }
    // The opacity is not clamped: it keeps rising above 1 until the load is done.
    const float a = img->color.a + (sceneChanged ? -alphaAdd : alphaAdd);
    img->color = Color{0, 0, 0, a};
    if (a <= 0) ResetData();
}

void SimpleSceneFader::describe(TypeBuilder<SimpleSceneFader>& t) {
    t.field("img", &SimpleSceneFader::img);
    t.field("sceneChanged", &SimpleSceneFader::sceneChanged);
    t.staticField("isSceneChanging", &SimpleSceneFader::isSceneChanging);
    t.staticField("defaultTime", &SimpleSceneFader::defaultTime);
    t.staticField("alphaAdd", &SimpleSceneFader::alphaAdd);
    t.op("ResetData", &SimpleSceneFader::ResetData);
    t.staticOpText("ChangeSceneWithFade", [](const std::string& s) { ChangeSceneWithFade(s); });
    t.onNewRun([] {
        isSceneChanging = false;
        defaultTime = 1;
        alphaAdd = 0;
    });
}

void SSF_Add::onCreate() {
    if (engine().findTagged(kFaderTag)) return;
    if (!SSFPrefab) {
        logLine("SSF_Add on " + object().path() + " has no overlay template");
        return;
    }
    engine().copy(*SSFPrefab, Vec3(0, 0, 0), Quat(1, 0, 0, 0));
}

void SSF_Add::describe(TypeBuilder<SSF_Add>& t) { t.field("SSFPrefab", &SSF_Add::SSFPrefab); }

bool KeepAcrossScenes::created = false;

void KeepAcrossScenes::onCreate() {
    logLine("Dont destroy : " + object().name());
    if (created) {
        engine().destroy(object());
        return;
    }
    engine().keepAcrossLoads(object());
    created = true;
}

void KeepAcrossScenes::describe(TypeBuilder<KeepAcrossScenes>& t) {
    t.staticField("created", &KeepAcrossScenes::created);
    t.onNewRun([] { created = false; });
}

}  // namespace bh
