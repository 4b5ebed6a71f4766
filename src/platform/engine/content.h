// Scenes and prefabs from JSON files under content/ (comments allowed).
//
// content/build.json        {"scenes": ["Splash", "MainMenu", ...], "applicationId": "games.x.y"}
//                           the first scene is the splash screen
// content/scenes/NAME.json  {"objects": [OBJECT, ...]}                 a scene, loaded by NAME
// content/prefabs/NAME.json OBJECT                                     a template, "prefab:NAME"
//
// OBJECT:
//   {"name": "Canvas", "tag": "Player", "active": true,    (no tag when absent)
//    "position": [x, y, z], "rotation": [ex, ey, ez], "scale": [x, y, z],      (local; degrees)
//    "components": [{"type": "Canvas", "enabled": true, "sortingOrder": 100}, ...],
//    "children": [OBJECT, ...]}
// or a prefab instance, whose keys override the template's root:
//   {"prefab": "SceneFader", "name": ..., "tag": ..., "active": ..., "position": ..., ...,
//    "components": [...],           added to the instance root
//    "children": [...],             added below the instance root
//    "overrides": [{"path": "Image", "active": false, "set": {"Image": {"color": [0, 0, 0, 0]}}}]}
//   An override's "path" is relative to the instance root ("" is the root itself); "set" gives
//   field values of the first component of each named type on that object.
//
// Values: numbers, true/false, strings, [x, y, z] vectors, [r, g, b, a] colours, enumeration
// names, key code names, lists, nested objects for records. References to objects or components:
// "/Root/Child" from a root of the same file, "Child/Sub" from the object holding the component,
// "." itself, ".." its parent, "@2" child number 2, "prefab:NAME" a template, null for none.
// Assets by content path: "textures/shine.png", "materials/paint.json", "sounds/click.wav",
// "animations/worker_walk.json", "models/cone.glb".
// Button bindings: {"target": "/Canvas", "type": "MainMenuUI", "op": "Play", "arg": 1}; without
// "target" a static operation of "type".
//
// Every error names the file and line, the object path and the field, and shows at most 80
// characters of the offending value. Errors: unknown types, unknown fields, wrong value types,
// references that resolve to nothing, lists and objects nested more than 64 deep, a key given twice
// in one object, numbers too large for their field, a value outside the range its field declares
// (TypeBuilder::range: sizes, scales, speeds, volumes, font sizes), a link field that is not an
// absolute http(s) address (TypeBuilder::link), a second component of a type that allows one per
// object (all but those that TypeBuilder::allowMany marks, such as volumes and audio sources), and
// two siblings of one name (paths could not tell them apart). Object positions lie within +-1e6,
// scales within +-1e4.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/object.h"

namespace bh {

class Content {
public:
    Content(std::filesystem::path root, Assets& assets);
    ~Content();

    const std::filesystem::path& root() const { return root_; }
    /// The scene names of content/build.json; throws ContentError when it is missing or malformed.
    const std::vector<std::string>& buildList();
    /// The game's application identifier from content/build.json (letters, digits, '.' and '_').
    const std::string& applicationId();
    /// Whether `name` is a scene of the build list.
    bool hasScene(const std::string& name);
    /// Builds the objects of a scene without any component call; throws ContentError.
    std::vector<std::unique_ptr<SceneObject>> buildScene(const std::string& name);
    /// The template of a prefab (loaded once, kept); throws ContentError.
    SceneObject& prefab(const std::string& name);
    /// The names (without ".json") of the JSON files in a content folder such as "prefabs", sorted.
    std::vector<std::string> jsonFileNames(const std::string& folder) const;
    /// Loads the build list, every scene and every prefab file; returns every error message.
    std::vector<std::string> checkAll();
    /// A check of the game's own rules on its content (for example that lists in two scenes agree);
    /// it returns its error messages. `checkAll` runs every added check after the files load.
    using Check = std::function<std::vector<std::string>(Content&)>;
    static void addCheck(Check check);
    /// A detached copy of a hierarchy (see cloneHierarchy).
    static std::unique_ptr<SceneObject> copyHierarchy(const SceneObject& src);

private:
    struct Loader;
    std::filesystem::path root_;
    Assets& assets_;
    std::vector<std::string> build_;
    std::string applicationId_;
    bool buildLoaded_ = false;
    std::map<std::string, std::unique_ptr<SceneObject>> prefabs_;
    std::vector<std::string> loadingPrefabs_;  // to refuse a prefab that contains itself
};

}  // namespace bh
