/*
 * Turns the JSON files under the content folder into object trees and reports what is wrong with
 * them. buildScene and prefab each parse one file and run a Loader in two steps: build creates
 * objects and components and queues the field values, then applyPending reads those values once
 * the whole tree stands. A node that names a prefab leads back into Content::prefab, which caches
 * the finished template, and copyHierarchy makes the instance. loadingPrefabs_ is shared by these
 * nested loads and stops cycles. checkAll runs the same loading code but collects the errors.
 */
#include "platform/engine/content.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include "platform/engine/json_text.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/touch_input/bindings.h"

namespace bh {

namespace {

// Empty steps are dropped: "/A//B/" gives A and B, while "" and "/" give no steps at all. A caller
// that cares about a leading '/' must look at the path itself.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> steps;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        if (next > pos) steps.push_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    return steps;
}

// One step down: "@I" is child number I, anything else the first child with that name.
SceneObject* step(SceneObject* o, const std::string& s) {
    // Passing null through lets a caller walk all the steps and test only the final result.
    if (!o) return nullptr;
    if (s == ".") return o;
    if (s == "..") return o->parent();
    if (s.size() > 1 && s[0] == '@' &&
        std::all_of(s.begin() + 1, s.end(), [](unsigned char ch) { return std::isdigit(ch) != 0; })) {
        // At most nine digits remain after the '@', so the number is at most 999999999, which
        // stoul can hold even where unsigned long has 32 bits.
        if (s.size() > 10) return nullptr;  // more children than any object has (and too long to parse)
        return o->child(static_cast<size_t>(std::stoul(s.substr(1))));
    }
    return o->findChild(s);
}

}  // namespace

std::unique_ptr<SceneObject> cloneHierarchy(const SceneObject& src) { return Content::copyHierarchy(src); }

// Copies in two passes. The first clones objects and components and notes in the table which copy
// belongs to which original; the second lets each field that has a remap function use that table.
// The second can start only when the table is complete, because a component may refer to an object
// that is cloned after it. template_ is not copied, so an instance of a prefab does not become a
// template itself.
std::unique_ptr<SceneObject> Content::copyHierarchy(const SceneObject& src) {
    RemapTable table;
    std::function<std::unique_ptr<SceneObject>(const SceneObject&)> clone = [&](const SceneObject& s) {
        auto o = std::make_unique<SceneObject>(s.name_);
        o->tag_ = s.tag_;
        o->active_ = s.active_;
        o->transform_.setLocalPosition(s.transform_.localPosition());
        o->transform_.setLocalRotation(s.transform_.localRotation());
        o->transform_.setLocalScale(s.transform_.localScale());
        table.objects[&s] = o.get();
        for (auto& c : s.components_) {
            // Falls back to a registry lookup when the component carries no type yet. The copy
            // gets the type found here, which the remap pass relies on.
            const TypeInfo* t = c->type_ ? c->type_ : Registry::get().typeOf(*c);
            if (!t || !t->clone) continue;  // an unregistered component cannot be copied
            auto copy = t->clone(*c);
            copy->type_ = t;
            copy->object_ = o.get();
            table.components[c.get()] = copy.get();
            o->components_.push_back(std::move(copy));
        }
        for (auto& ch : s.children_) o->attachChild(clone(*ch));
        return o;
    };
    auto root = clone(src);
    std::function<void(SceneObject&)> remap = [&](SceneObject& o) {
        for (auto& c : o.components_) {
            const TypeInfo* t = c->type_;
            if (!t) continue;
            // A field may be declared by another type than the component's own, so the owner turns
            // the component into the instance that the field's function works on.
            for (auto& f : t->fields)
                if (f.remap) f.remap(f.owner->instanceOf(c.get()), table);
        }
        for (auto& ch : o.children_) remap(*ch);
    };
    remap(*root);
    return root;
}

// State for building one file. It holds pointers into the parsed document and to the objects it
// builds, so both must outlive it. A nested prefab file gets a Loader of its own, with its own
// roots, lines and depth.
struct Content::Loader : ReadContext {
    Content& content;
    std::string file;  // as shown in messages
    // Top-level objects, searched by references that begin with '/'. The callers fill it before
    // applyPending runs, so a reference can also name a root that stands later in the file.
    std::vector<SceneObject*> roots;
    // The object whose component is being read; relative references start from it.
    SceneObject* current = nullptr;

    // The fields of one component, or of one override of it, waiting until all objects exist. The
    // values are a copy with the keys already dealt with taken out; a copy has no place in the
    // file, hence the separate source pointer.
    struct Pending {
        SceneObject* object;
        Component* component;
        const TypeInfo* type;
        Json values;
        const Json* source;  // the values as they stand in the file (for their lines)
    };
    std::vector<Pending> pending;
    const JsonDocument* doc = nullptr;
    std::unordered_map<const SceneObject*, int> objectLines;  // line of each object built from the file

    static constexpr int kMaxDepth = 200;
    // How many "children" lists are open at the moment. An error leaves it raised, which does no
    // harm because the error ends this Loader's work.
    int depth = 0;

    Loader(Content& c, std::string f, const JsonDocument& d) : content(c), file(std::move(f)), doc(&d) {}

    int lineOf(const Json* node) const { return node ? doc->lineOf(node) : 0; }

    // "FILE:LINE: /Object/Path: where: what". The line is that of `node` when given, else that of
    // the object. Every part is cut short, so that no value of the file is echoed at length.
    [[noreturn]] void fail(const SceneObject* o, const std::string& where, const std::string& what,
                           const Json* node = nullptr) {
        int line = lineOf(node);
        // Objects cloned from inside a prefab have no line of their own, so the search climbs to
        // the nearest ancestor that has one. An error at a prefab's inner object thus shows the
        // line of the node that placed the prefab.
        for (const SceneObject* up = o; up && line == 0; up = up->parent())
            if (auto it = objectLines.find(up); it != objectLines.end()) line = it->second;
        std::string msg = file + (line ? ":" + std::to_string(line) : std::string()) + ": " +
                          (o ? clipText(o->path()) : std::string("/"));
        if (!where.empty()) msg += ": " + clipText(where);
        throw ContentError(msg + ": " + (what.size() > 3 * kMaxShownChars ? clipText(what) : what));
    }
    [[noreturn]] void failAt(const Json& node, const std::string& where, const std::string& what) {
        const int line = lineOf(&node);
        throw ContentError(file + (line ? ":" + std::to_string(line) : std::string()) + ": " + clipText(where) + ": " + what);
    }

    // Finds the object that a field's path names. "/Yard/Gate" looks for a root called Yard and
    // then its child Gate; "../Gate" goes from the current object to its parent and then to the
    // child Gate. Inside a prefab file the only root is the prefab's own. A path that leads
    // nowhere throws instead of giving null.
    SceneObject* resolveObject(const std::string& path) override {
        if (path.empty()) throw ContentError("empty reference path");
        SceneObject* o = nullptr;
        auto steps = splitPath(path);
        if (path[0] == '/') {
            if (steps.empty()) throw ContentError("reference \"/\" names no object");
            for (SceneObject* r : roots)
                if (r->name() == steps[0]) {
                    o = r;
                    break;
                }
            for (size_t i = 1; o && i < steps.size(); ++i) o = step(o, steps[i]);
        } else {
            o = current;
            for (auto& s : steps) o = step(o, s);
        }
        if (!o) throw ContentError("reference \"" + clipText(path) + "\" names no object");
        return o;
    }

    SceneObject* resolvePrefab(const std::string& name) override {
        try {
            // Hands out the shared template itself, not a copy of it.
            return &content.prefab(name);
        } catch (const ContentError& e) {
            throw ContentError("prefab \"" + clipText(name) + "\": " + e.message());  // keeps the field path clean
        }
    }

    std::shared_ptr<Asset> loadAsset(const std::string& kind, const std::string& path) override {
        return content.assets_.load(kind, path);
    }

    static Vec3 vec3(const Json& j, Loader& self) {
        Vec3 v;
        Codec<Vec3>::read(v, j, self);
        return v;
    }

    // Object keys shared by plain objects, instance roots and overrides. The name goes first, so
    // that an error in any other key names the object by its own path.
    void applyCommon(SceneObject& o, const Json& node, const std::set<std::string>& extra) {
        if (node.contains("name")) applyKey(o, "name", node.at("name"), extra);
        for (auto& [k, v] : node.items())
            if (k != "name") applyKey(o, k, v, extra);
    }

    // Sets one key at once, unlike component fields, which wait in pending. Keys in `extra` are
    // those the caller handles itself; they pass through here untouched, and every other
    // unfamiliar key is an error, so a misspelt key does not go unnoticed.
    void applyKey(SceneObject& o, const std::string& k, const Json& v, const std::set<std::string>& extra) {
        // Transforms beyond these put objects where nothing can be drawn or simulated.
        static constexpr double kMaxPosition = 1e6, kMaxScale = 1e4;
        try {
            if (k == "name") {
                if (!v.is_string() || v.get<std::string>().empty()) throw ContentError("expected a non-empty name");
                if (v.get<std::string>().find('/') != std::string::npos)
                    throw ContentError("a name cannot contain '/': paths could not reach the object");
                o.name_ = v.get<std::string>();
            } else if (k == "tag") {
                if (!v.is_string()) throw ContentError("expected a tag string");
                o.tag_ = v.get<std::string>();
            } else if (k == "active") {
                if (!v.is_boolean()) throw ContentError("expected true or false");
                o.active_ = v.get<bool>();
            } else if (k == "position") {
                checkRange(v, -kMaxPosition, kMaxPosition);
                o.transform_.setLocalPosition(vec3(v, *this));
            } else if (k == "rotation") {
                o.transform_.setLocalEuler(vec3(v, *this));
            } else if (k == "scale") {
                checkRange(v, -kMaxScale, kMaxScale);
                o.transform_.setLocalScale(vec3(v, *this));
            } else if (!extra.count(k)) {
                throw ContentError("unknown key");
            }
        } catch (const ContentError& e) {
            fail(&o, k, e.message(), &v);
        }
    }

    // Creates the components straight away but leaves their fields for applyPending. That way a
    // field can refer to a component's object anywhere in the tree, whatever the order in the
    // file.
    void addComponents(SceneObject& o, const Json& list) {
        if (!list.is_array()) fail(&o, "components", "expected a list of components");
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& c = list[i];
            const std::string where = "components[" + std::to_string(i) + "]";
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                fail(&o, where, "a component needs a \"type\"");
            const std::string typeName = c["type"].get<std::string>();
            const TypeInfo* t = Registry::get().find(typeName);
            if (!t || t->kind != TypeInfo::ComponentType)
                fail(&o, where, "unknown component type \"" + clipText(typeName) + "\"", &c);
            // For a prefab instance this also sees the components that came with the prefab;
            // changing one of those is done through "overrides".
            if (!t->allowsMany && o.getComponent(*t))
                fail(&o, where, "a second " + typeName + ": an object holds one at most", &c);
            auto comp = Registry::get().create(typeName);
            Component* raw = comp.get();
            raw->object_ = &o;
            o.components_.push_back(std::move(comp));
            if (c.contains("enabled")) {
                if (!c["enabled"].is_boolean()) fail(&o, typeName + ".enabled", "expected true or false");
                raw->enabled_ = c["enabled"].get<bool>();
            }
            // "type" and "enabled" are used up here. Left in the copy, applyPending would look
            // them up as fields of the component.
            Json values = c;
            values.erase("type");
            values.erase("enabled");
            pending.push_back({&o, raw, t, std::move(values), &c});
        }
    }

    // Builds a node and everything below it. With a parent, the new object is attached at once and
    // the returned pointer is null, since ownership has moved; only a root comes back to the
    // caller. Work goes on through `raw`, which stays valid because the move does not relocate the
    // object.
    std::unique_ptr<SceneObject> build(const Json& node, SceneObject* parent, const std::string& where) {
        if (!node.is_object()) throw ContentError(file + ": " + where + ": expected an object");
        std::unique_ptr<SceneObject> o;
        if (node.contains("prefab")) {
            const Json& p = node["prefab"];
            if (!p.is_string()) throw ContentError(file + ": " + where + ": prefab: expected a prefab name");
            SceneObject* tmpl = nullptr;
            try {
                tmpl = &content.prefab(p.get<std::string>());
            } catch (const ContentError& e) {
                throw ContentError(file + ": " + where + ": prefab \"" + p.get<std::string>() + "\": " + e.message());
            }
            o = cloneHierarchy(*tmpl);
            SceneObject* raw = o.get();
            objectLines[raw] = lineOf(&node);
            // Attached before its keys are read, so that an error in them can show the full path
            // from the root.
            if (parent) parent->attachChild(std::move(o));
            applyCommon(*raw, node, {"prefab", "components", "children", "overrides"});
            // The order matters. Overrides come after the node's own keys, so an override with an
            // empty path has the last word on the root. They come before added components and
            // children, so they reach only what the prefab brought along.
            if (node.contains("overrides")) applyOverrides(*raw, node["overrides"]);
            if (node.contains("components")) addComponents(*raw, node["components"]);
            if (node.contains("children")) buildChildren(*raw, node["children"]);
            return o;
        }
        o = std::make_unique<SceneObject>("");
        SceneObject* raw = o.get();
        objectLines[raw] = lineOf(&node);
        if (parent) parent->attachChild(std::move(o));
        if (!node.contains("name")) throw ContentError(file + ": " + where + ": an object needs a \"name\"");
        applyCommon(*raw, node, {"components", "children"});
        if (node.contains("components")) addComponents(*raw, node["components"]);
        if (node.contains("children")) buildChildren(*raw, node["children"]);
        return o;
    }

    void buildChildren(SceneObject& o, const Json& list) {
        if (!list.is_array()) fail(&o, "children", "expected a list of objects");
        // Deeper hierarchies than any scene needs would exhaust the stack: refuse them.
        if (++depth > kMaxDepth) fail(&o, "children", "objects nested more than " + std::to_string(kMaxDepth) + " deep");
        for (size_t i = 0; i < list.size(); ++i)
            build(list[i], &o, o.path() + "/children[" + std::to_string(i) + "]");
        --depth;
        // Runs over all children the object now has, so an added child that repeats the name of
        // one from the prefab is caught as well.
        checkSiblingNames(&o, o.children_);
    }

    // Paths name children by name, so two siblings of one name would make the second unreachable.
    template <class List>
    void checkSiblingNames(const SceneObject* parent, const List& siblings) {
        std::set<std::string> names;
        for (auto& child : siblings)
            if (!names.insert(child->name()).second)
                fail(&*child, "name", "a sibling has the same name: paths could not tell them apart");
        (void)parent;
    }

    // Changes objects inside a fresh prefab instance. The clone already carries the prefab's own
    // field values, so an override touches only the fields it lists.
    void applyOverrides(SceneObject& root, const Json& list) {
        if (!list.is_array()) fail(&root, "overrides", "expected a list");
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& ov = list[i];
            const std::string where = "overrides[" + std::to_string(i) + "]";
            if (!ov.is_object()) fail(&root, where, "expected an object");
            std::string path;
            if (ov.contains("path")) {
                if (!ov.at("path").is_string()) fail(&root, where + ".path", "expected a path string");
                path = ov.at("path").get<std::string>();
            }
            SceneObject* target = &root;
            // A missing or empty path gives no steps and leaves the target at the instance's root.
            for (auto& s : splitPath(path)) target = step(target, s);
            if (!target) fail(&root, where + ".path", "\"" + path + "\" names no object of the prefab");
            Json common = ov;
            common.erase("path");
            common.erase("set");
            // With no extra keys allowed, an override that holds "components" or "children" is
            // refused as an unknown key.
            applyCommon(*target, common, {});
            if (ov.contains("set")) {
                const Json& set = ov["set"];
                if (!set.is_object()) fail(target, where + ".set", "expected {\"Type\": {\"field\": value}}");
                for (auto& [typeName, values] : set.items()) {
                    const TypeInfo* t = Registry::get().find(typeName);
                    if (!t || t->kind != TypeInfo::ComponentType) fail(target, where + ".set", "unknown component type \"" + typeName + "\"");
                    Component* c = target->getComponent(*t);
                    if (!c) fail(target, where + ".set", "the object has no " + typeName);
                    if (!values.is_object()) fail(target, where + ".set." + typeName, "expected {\"field\": value}");
                    Json v = values;
                    if (v.contains("enabled")) {
                        if (!v["enabled"].is_boolean()) fail(target, typeName + ".enabled", "expected true or false");
                        // Applied at once and then removed from the copy, so that applyPending
                        // does not take it for a field.
                        c->enabled_ = v["enabled"].get<bool>();
                        v.erase("enabled");
                    }
                    pending.push_back({target, c, t, std::move(v), &values});
                }
            }
        }
    }

    // Reads the queued values in the order they were queued, so of two overrides for one field the
    // later is read last. Call it only after the tree is built and `roots` is filled, or
    // references to objects still to come would fail.
    void applyPending() {
        for (auto& p : pending) {
            current = p.object;
            for (auto& [key, value] : p.values.items()) {
                const Json* node = nullptr;
                if (p.source && p.source->is_object())
                    if (auto it = p.source->find(key); it != p.source->end()) node = &*it;
                // Unknown fields are found only here, after the whole file has been built, so an
                // error in the structure is reported ahead of a misspelt field.
                const FieldInfo* f = p.type->field(key);
                if (!f) fail(p.object, p.type->name + "." + key, "unknown field of " + p.type->name, node);
                try {
                    f->check(value);
                    f->read(f->owner->instanceOf(p.component), value, *this);
                } catch (const ContentError& e) {
                    std::string where = p.type->name + "." + key;
                    // Joins the place inside the value to the field's name: for a field "points"
                    // of type Path, "[2]" gives "Path.points[2]" and "x" gives "Path.points.x".
                    if (!e.where.empty()) where += (e.where[0] == '[' ? "" : ".") + e.where;
                    fail(p.object, where, e.what(), node);
                }
            }
        }
        pending.clear();
    }
};

Content::Content(std::filesystem::path root, Assets& assets) : root_(std::move(root)), assets_(assets) {}
Content::~Content() = default;

// Reads build.json on the first call and answers from memory afterwards. The members are set only
// after every check has passed, so a failed call leaves nothing half read and the next call reads
// the file again.
const std::vector<std::string>& Content::buildList() {
    if (buildLoaded_) return build_;
    const std::string shown = "content/build.json";
    const JsonDocument doc = readContentJson(root_ / "build.json", shown);
    const Json& j = doc.value;
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
        throw ContentError("expected {\"scenes\": [\"Splash\", ...]}", shown);
    for (auto& [k, v] : j.items())
        if (k != "scenes" && k != "applicationId") throw ContentError("unknown key \"" + clipText(k) + "\"", shown);
    std::string appId;
    if (j.contains("applicationId")) {
        // Store addresses carry it unchanged, so it may hold only identifier characters.
        const Json& a = j["applicationId"];
        // isalnum is undefined for negative values, and plain char may be signed, hence the cast
        // to unsigned char.
        const bool ok = a.is_string() && !a.get<std::string>().empty() &&
                        std::all_of(a.get_ref<const std::string&>().begin(), a.get_ref<const std::string&>().end(),
                                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'; });
        if (!ok) throw ContentError("applicationId must be a non-empty string of letters, digits, '.' and '_'", shown);
        appId = a.get<std::string>();
    }
    std::vector<std::string> names;
    for (auto& n : j["scenes"]) {
        if (!n.is_string() || n.get<std::string>().empty()) throw ContentError("a scene name must be a non-empty string", shown);
        names.push_back(n.get<std::string>());
    }
    build_ = std::move(names);
    applicationId_ = std::move(appId);
    buildLoaded_ = true;
    return build_;
}

const std::string& Content::applicationId() {
    // Called for its effect of filling applicationId_, which stays empty when the file has no such
    // key.
    buildList();
    return applicationId_;
}

bool Content::hasScene(const std::string& name) {
    const auto& b = buildList();
    return std::find(b.begin(), b.end(), name) != b.end();
}

std::vector<std::unique_ptr<SceneObject>> Content::buildScene(const std::string& name) {
    const std::string rel = "scenes/" + name + ".json";
    const std::string shown = "content/" + rel;
    const JsonDocument doc = readContentJson(root_ / rel, shown);
    const Json& j = doc.value;
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
        throw ContentError("expected {\"objects\": [...]}", shown);
    for (auto& [k, v] : j.items())
        if (k != "objects") throw ContentError("unknown key \"" + clipText(k) + "\"", shown);
    // The Loader keeps pointers into `doc`, so the document has to live in this function until
    // applyPending is done.
    Loader l(*this, shown, doc);
    std::vector<std::unique_ptr<SceneObject>> roots;
    const Json& objects = j["objects"];
    for (size_t i = 0; i < objects.size(); ++i) {
        roots.push_back(l.build(objects[i], nullptr, "objects[" + std::to_string(i) + "]"));
        // The plain pointer stays good when the vector grows, because only the owning pointers are
        // moved, not the objects.
        l.roots.push_back(roots.back().get());
    }
    l.checkSiblingNames(nullptr, roots);
    l.applyPending();
    return roots;
}

// Returns the shared template, loading it on first use. It is cached only once it is complete, so
// a prefab that failed is read again, and fails again, for each scene that uses it. The reference
// stays valid while the cache keeps the entry; callers that need an object of their own clone it.
SceneObject& Content::prefab(const std::string& name) {
    if (auto it = prefabs_.find(name); it != prefabs_.end()) return *it->second;
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        throw ContentError("\"" + clipText(name) + "\" is not a prefab name");
    // Names on this list are still being built. If A contains B and B contains A, the list holds A
    // and B when A is asked for again, and the load stops here instead of recursing.
    if (std::find(loadingPrefabs_.begin(), loadingPrefabs_.end(), name) != loadingPrefabs_.end())
        throw ContentError("prefab \"" + clipText(name) + "\" contains itself");
    if (loadingPrefabs_.size() >= 32) throw ContentError("prefabs nested more than 32 deep, at \"" + name + "\"");
    const std::string rel = "prefabs/" + name + ".json";
    const std::string shown = "content/" + rel;
    const JsonDocument doc = readContentJson(root_ / rel, shown);
    const Json& j = doc.value;
    loadingPrefabs_.push_back(name);
    struct Pop {
        std::vector<std::string>& v;
        // Runs on an error too. Otherwise a prefab that failed once would stay on the list and
        // later be reported as containing itself.
        ~Pop() { v.pop_back(); }
    } pop{loadingPrefabs_};
    Loader l(*this, shown, doc);
    auto root = l.build(j, nullptr, "/");
    l.roots.push_back(root.get());
    l.applyPending();
    root->template_ = true;
    SceneObject& ref = *root;
    prefabs_[name] = std::move(root);
    return ref;
}

namespace {
std::vector<Content::Check>& gameChecks() {
    // A static inside a function is created on first use, so addCheck works even when called while
    // other globals are still being set up. The list belongs to the program, not to one Content.
    static std::vector<Content::Check> checks;
    return checks;
}
}  // namespace

// Returns every message found, or an empty list when there is nothing to report. The scenes it
// builds are thrown away at once, while the prefabs stay in the cache.
std::vector<std::string> Content::checkAll() {
    std::vector<std::string> errors;
    std::set<std::string> listed;
    try {
        for (auto& n : buildList()) {
            if (!listed.insert(n).second) errors.push_back("content/build.json: scene \"" + n + "\" is listed twice");
            if (!std::filesystem::is_regular_file(root_ / "scenes" / (n + ".json")))
                errors.push_back("content/build.json: scene \"" + n + "\" has no file content/scenes/" + n + ".json");
        }
        if (build_.empty()) errors.push_back("content/build.json: the build list names no scene");
    } catch (const ContentError& e) {
        errors.push_back(e.message());
    } catch (const std::exception& e) {
        errors.push_back("content/build.json: " + clipText(e.what()));
    }
    auto jsonFiles = [](const std::filesystem::path& dir) {
        std::vector<std::string> stems;
        std::error_code ec;
        // With the error code given, a folder that cannot be opened yields no entries instead of
        // throwing, so a missing folder counts as empty.
        for (auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".json") stems.push_back(entry.path().stem().string());
        // Directory order is unspecified; sorting keeps the report the same from run to run.
        std::sort(stems.begin(), stems.end());
        return stems;
    };
    // Each file is checked on its own: an error of any kind in one is reported and the next follows.
    auto checkFile = [&errors](const std::string& shown, const std::function<void()>& load) {
        try {
            load();
        } catch (const ContentError& e) {
            errors.push_back(e.message());
        } catch (const std::exception& e) {
            errors.push_back(shown + ": " + clipText(e.what()));
        }
    };
    // Prefabs are loaded by name even when no scene uses them, so a broken unused one is found as
    // well.
    for (auto& p : jsonFiles(root_ / "prefabs")) checkFile("content/prefabs/" + p + ".json", [&] { prefab(p); });
    for (auto& s : jsonFiles(root_ / "scenes")) checkFile("content/scenes/" + s + ".json", [&] { buildScene(s); });
    checkFile("content/bindings/default.json", [&] {
        if (std::string e = checkContentBindings(root_); !e.empty()) errors.push_back(e);
    });
    // Each check is run on its own: one that throws adds its error and the remaining checks still
    // run.
    for (auto& check : gameChecks())
        checkFile("content", [&] {
            for (auto& e : check(*this)) errors.push_back(std::move(e));
        });
    return errors;
}

void Content::addCheck(Check check) { gameChecks().push_back(std::move(check)); }

}  // namespace bh
