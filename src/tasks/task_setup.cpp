/*
 * Applies one set of set-up rules at two times. In play, ready() collects a mechanism's problems
 * through checkSetup, and refuse() logs the first. Over content, checkTaskSetups walks the prefab
 * and scene trees and gathers every problem, adding rules for tagged objects. Both paths collect
 * into SetupProblems, which only stores text, so one unmet need does not hide the next.
 */
#include "tasks/task_setup.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "level/game_manager.h"
#include "platform/tween.h"
#include "platform/vehicle_physics.h"
#include "vehicle/controls_panel.h"

namespace bh {

// A null object adds nothing here, because require() already reports the unset reference. With 3
// children and n = 4, the line reads "it has 3 children, 4 needed".
void SetupProblems::children(const SceneObject* o, size_t n, const std::string& what) {
    if (o && o->childCount() < n)
        add(what + " has " + std::to_string(o->childCount()) + " children, " + std::to_string(n) + " needed");
}

// Runs checkSetup afresh on each call, so a reference lost during play is noticed at the next
// attempt to act.
bool TaskMechanism::ready() {
    SetupProblems p;
    checkSetup(p);
    return p.empty() || refuse(p.list().front());
}

// The flag is shared by ready() and direct callers: once one problem is logged, a different later
// one on the same mechanism stays silent. The constant false lets callers return the result
// directly.
bool TaskMechanism::refuse(const std::string& problem) {
    if (!reported_) {
        reported_ = true;
        logLine(typeName() + " on " + object().path() + ": " + problem + "; it does nothing");
    }
    return false;
}

// A disabled body on the object itself does not count; the search then falls back to the volume's
// attached body.
RigidBody* bodyOf(const Volume& v) {
    if (RigidBody* own = v.object().getComponent<RigidBody>(); own && own->enabled()) return own;
    return v.attachedBody();
}

void completeLevel() {
    if (GameManager* gm = levelController()) gm->LevelComplete();
}

void failLevel() {
    if (GameManager* gm = levelController()) gm->GameOver();
}

namespace {

// What the mechanisms expect of the objects they recognise by tag.
struct TagRule {
    const char* tag;
    std::function<void(const SceneObject&, SetupProblems&)> check;
};

// Level 0 is the object itself and level 1 its parent. Climbing past the root gives nullptr, which
// callers must test.
const SceneObject* up(const SceneObject& o, int levels) {
    const SceneObject* p = &o;
    for (int i = 0; i < levels && p; ++i) p = p->parent();
    return p;
}

void needsVolume(const SceneObject& o, SetupProblems& p) {
    if (!o.getComponent<Volume>()) p.add("has no volume");
}

// Built on the first call and kept. Each check words its problem to follow "but", as in "has no
// volume" or "it has no BoxVolume".
const std::vector<TagRule>& tagRules() {
    static const std::vector<TagRule> rules = {
        {"Lifter",
         [](const SceneObject& o, SetupProblems& p) {
             needsVolume(o, p);
             p.children(&o, 4, "it");  // the carried plank, fence, bridge and name plate
         }},
        {"Bucket", needsVolume},
        {"Coins", needsVolume},
        {"WoodBlock", needsVolume},
        {"Finish", needsVolume},
        {"Digger",
         [](const SceneObject& o, SetupProblems& p) {
             needsVolume(o, p);
             if (!up(o, 2)) p.add("has no grandparent (the digger's pivot)");
         }},
        {"Jaw",
         [](const SceneObject& o, SetupProblems& p) {
             needsVolume(o, p);
             if (!o.parent()) p.add("has no parent (the hold point)");
         }},
        {"TruckPoint",
         [](const SceneObject& o, SetupProblems& p) {
             p.part<MeshRenderer>(&o, "it", "MeshRenderer");
             p.part<BoxVolume>(&o, "it", "BoxVolume");
         }},
        {"Ring",
         [](const SceneObject& o, SetupProblems& p) {
             p.part<MeshRenderer>(&o, "it", "MeshRenderer");
             p.part<BoxVolume>(&o, "it", "BoxVolume");
             p.part<TweenAnimation>(&o, "it", "TweenAnimation");
         }},
        {"Pillar",
         [](const SceneObject& o, SetupProblems& p) {
             p.part<RigidBody>(&o, "it", "RigidBody");
             p.children(&o, 1, "it");
         }},
        {"Hurdel",
         [](const SceneObject& o, SetupProblems& p) {
             needsVolume(o, p);
             p.part<AnimationPlayer>(&o, "it", "AnimationPlayer");
         }},
        {"Tractor",
         [](const SceneObject& o, SetupProblems& p) {
             needsVolume(o, p);
             const TaskManager* tm = o.getComponent<TaskManager>();
             if (!tm) p.add("has no TaskManager");
             else if (!tm->controlPanel) p.add("TaskManager.controlPanel is not set");
             // A tree too shallow for three steps up is reported in the same words as an ancestor
             // without the controller.
             const SceneObject* top = up(o, 3);
             if (!top || !top->getComponent<VehicleController>())
                 p.add("has no VehicleController three levels up");
         }},
    };
    return rules;
}

// Checks the object's tag, then its components, then recurses into its children, so problems come
// out parent first. Active state is not consulted, so objects that start hidden are checked too.
void checkObject(const SceneObject& o, const std::string& file, std::vector<std::string>& errors) {
    const std::string at = file + ": " + o.path() + ": ";
    for (auto& rule : tagRules()) {
        if (o.tag() != rule.tag) continue;
        SetupProblems p;
        rule.check(o, p);
        for (auto& e : p.list()) errors.push_back(at + "tagged \"" + rule.tag + "\" but " + e);
    }
    // The cast picks out mechanisms by base class; a component derived straight from Component,
    // such as RideOnTagged, is passed over.
    for (size_t i = 0; i < o.componentCount(); ++i)
        if (auto* m = dynamic_cast<const TaskMechanism*>(o.component(i))) {
            SetupProblems p;
            m->checkSetup(p);
            for (auto& e : p.list()) errors.push_back(at + m->typeName() + ": " + e);
        }
    for (size_t i = 0; i < o.childCount(); ++i) checkObject(*o.child(i), file, errors);
}

}  // namespace

std::vector<std::string> checkTaskSetups(Content& content) {
    std::vector<std::string> errors;
    // Files that do not load are reported by the file check; only loaded ones are looked at here.
    for (auto& name : content.jsonFileNames("prefabs")) {
        // The try sits inside the loop so that one file failing to load skips only itself, and
        // errors gathered so far are kept.
        try {
            checkObject(content.prefab(name), "content/prefabs/" + name + ".json", errors);
        } catch (const ContentError&) {
        }
    }
    for (auto& name : content.jsonFileNames("scenes")) {
        try {
            for (auto& root : content.buildScene(name)) checkObject(*root, "content/scenes/" + name + ".json", errors);
        } catch (const ContentError&) {
        }
    }
    return errors;
}

}  // namespace bh
