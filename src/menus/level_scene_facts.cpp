/*
 * Builds the named scene's objects just to read them: it takes the first LevelManager found and
 * copies out the first level class's instructions and each player vehicle's driving figures.
 */
#include "menus/level_scene_facts.h"

#include <functional>

#include "level/level_setup.h"
#include "platform/engine.h"
#include "platform/engine/content.h"
#include "platform/vehicle_physics.h"

namespace bh {

LevelSceneFacts readLevelScene(const std::string& scene) {
    LevelSceneFacts facts;
    try {
        auto roots = engine().content().buildScene(scene);
        // A std::function, because the lambda calls itself; it looks at an object before its
        // children and stops at the first hit.
        std::function<const LevelManager*(SceneObject&)> find = [&](SceneObject& o) -> const LevelManager* {
            if (const LevelManager* m = o.getComponent<LevelManager>()) return m;
            for (size_t i = 0; i < o.childCount(); ++i)
                if (const LevelManager* m = find(*o.child(i))) return m;
            return nullptr;
        };
        const LevelManager* setup = nullptr;
        for (auto& r : roots)
            if ((setup = find(*r))) break;
        if (!setup) return facts;
        if (!setup->levelsClass.empty()) facts.briefings = setup->levelsClass[0].Instructions;
        for (const Ref<SceneObject>& body : setup->playerBody) {
            VehicleFacts v;
            if (const SceneObject* o = body.get())
                if (const VehicleController* c = o->getComponent<VehicleController>())
                    v = {c->speed, c->motorTorque, c->maxSteerAngle};
            // Added even when the body or its controller is absent, so that index i stays vehicle
            // i for the callers.
            facts.vehicles.push_back(v);
        }
    } catch (const ContentError& e) {
        // Content that fails to load is only logged; the caller gets the facts gathered so far,
        // which may be none.
        logLine("No facts of " + scene + " (" + e.message() + ")");
    }
    return facts;
}

}  // namespace bh
