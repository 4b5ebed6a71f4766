// The fade between scenes, and the components that place it and keep objects across scenes.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

/// The black overlay that every scene change goes through: it turns opaque, the next scene loads
/// while it is opaque, and it turns clear again in the new scene. Lives on the overlay's root,
/// which is kept across scene loads.
class SimpleSceneFader : public Component {
public:
    Ref<Image> img;
    static bool isSceneChanging;
    bool sceneChanged = false;
    static float defaultTime;
    static float alphaAdd;

    /// Starts a change to `sceneName` with the fade length `defaultTime` (seconds).
    static void ChangeSceneWithFade(const std::string& sceneName);
    /// The same with the fade length `time`, which stays the default until the change ends.
    static void ChangeSceneWithFade(const std::string& sceneName, float time);
    /// Returns the fader to rest: clear flags, sorting order -1, no stored target.
    void ResetData();

    void onStart() override;
    void onUpdate() override;
    void onPhysicsStep() override;

    static void describe(TypeBuilder<SimpleSceneFader>& t);

private:
    void ChangeScene();
    bool targetIsActive() const;
    void abandonChange();
};

/// Placed in every scene: creates the overlay from its template when none exists yet.
class SSF_Add : public Component {
public:
    Ref<SceneObject> SSFPrefab;
    void onCreate() override;
    static void describe(TypeBuilder<SSF_Add>& t);
};

/// The first object of the run carrying this is kept across scene loads; later ones remove
/// themselves.
class KeepAcrossScenes : public Component {
public:
    static bool created;
    void onCreate() override;
    static void describe(TypeBuilder<KeepAcrossScenes>& t);
};

}  // namespace bh
