// Shared pieces of the engine tests: a scratch content folder, small recording components and a
// fixture that runs one engine over that folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/content.h"

namespace bhtest {

/// Each component of `actual` within `tol` of `expected`.
inline void expectVec3Near(const bh::Vec3& actual, const bh::Vec3& expected, float tol) {
    EXPECT_NEAR(actual.x, expected.x, tol) << "x";
    EXPECT_NEAR(actual.y, expected.y, tol) << "y";
    EXPECT_NEAR(actual.z, expected.z, tol) << "z";
}

/// Every call the test components receive, in order: "label.call".
inline std::vector<std::string>& journal() {
    static std::vector<std::string> entries;
    return entries;
}

/// Records its calls in the journal; `hooks` run after a call is recorded (keyed by call name).
class Probe : public bh::Component {
public:
    std::string label = "probe";
    std::map<std::string, std::function<void(Probe&)>> hooks;
    int updates = 0;
    int physicsSteps = 0;

    void onCreate() override { note("onCreate"); }
    void onEnable() override { note("onEnable"); }
    void onStart() override { note("onStart"); }
    void onPhysicsStep() override {
        ++physicsSteps;
        note("onPhysicsStep");
    }
    void onUpdate() override {
        ++updates;
        note("onUpdate");
    }
    void onAfterUpdate() override { note("onAfterUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void ping() { note("Ping"); }

    static void describe(bh::TypeBuilder<Probe>& t) {
        t.field("label", &Probe::label);
        t.op("Ping", &Probe::ping);
    }

private:
    void note(const char* call) {
        journal().push_back(label + "." + call);
        if (auto it = hooks.find(call); it != hooks.end()) {
            auto fn = it->second;  // the hook may destroy this component
            fn(*this);
        }
    }
};

enum class Mood { Calm = 0, Angry = 1 };

/// A record nested in a component field.
struct Slot {
    std::string id;
    bh::Ref<bh::SceneObject> where;
    static void describe(bh::TypeBuilder<Slot>& t) {
        t.field("id", &Slot::id);
        t.field("where", &Slot::where);
    }
};

/// Holds one field of each kind the content may set, and operations for bindings.
class Linker : public bh::Component {
public:
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string text;
    bh::Vec3 offset{0, 0, 0};
    bh::Color tint;
    Mood mood = Mood::Calm;
    bh::Ref<bh::SceneObject> target;
    bh::Ref<Probe> probe;
    std::vector<bh::Ref<bh::SceneObject>> list;
    std::vector<Slot> slots;
    int received = -1;
    std::string receivedText;
    static inline int staticCalls = 0;

    void setCount(int n) { received = n; }
    void setText(const std::string& s) { receivedText = s; }
    void poke() { ++count; }

    static void describe(bh::TypeBuilder<Linker>& t) {
        t.field("count", &Linker::count);
        t.field("speed", &Linker::speed);
        t.field("flag", &Linker::flag);
        t.field("text", &Linker::text);
        t.field("offset", &Linker::offset);
        t.field("tint", &Linker::tint);
        t.field("mood", &Linker::mood);
        t.field("target", &Linker::target);
        t.field("probe", &Linker::probe);
        t.field("list", &Linker::list);
        t.field("slots", &Linker::slots);
        t.op("SetCount", &Linker::setCount);
        t.op("SetText", &Linker::setText);
        t.op("Poke", &Linker::poke);
        t.staticOp("Tally", [] { ++staticCalls; });
    }
};

/// Registers the test types once per process.
inline void registerTestTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    bh::registerAllTypes();
    bh::Registry& r = bh::Registry::get();
    r.enumeration<Mood>({{"Calm", 0}, {"Angry", 1}});
    r.record<Slot>("TestSlot");
    r.component<Probe>("TestProbe").allowsMany = true;
    r.component<Linker>("TestLinker");
}

/// The calls of one label, in order ("onCreate", "onEnable", ...); physics steps left out when asked.
inline std::vector<std::string> callsOf(const std::string& label, bool withPhysics = true) {
    std::vector<std::string> out;
    const std::string prefix = label + ".";
    for (auto& e : journal())
        if (e.rfind(prefix, 0) == 0 && (withPhysics || e != prefix + "onPhysicsStep"))
            out.push_back(e.substr(prefix.size()));
    return out;
}

/// Index of the first journal entry equal to `entry`, or -1.
inline int journalIndex(const std::string& entry) {
    auto& j = journal();
    auto it = std::find(j.begin(), j.end(), entry);
    return it == j.end() ? -1 : static_cast<int>(it - j.begin());
}

/// A fresh content folder per test and at most one engine over it.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestTypes();
        journal().clear();
        std::string pattern = (std::filesystem::temp_directory_path() / "backhoe-engine-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "prefabs");
        writeBuild();
    }

    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel, std::ios::trunc) << text; }

    /// Adds a scene file (its "objects" list) and lists it in the build.
    void scene(const std::string& name, const std::string& objectsJson) {
        write("scenes/" + name + ".json", "{\"objects\": " + objectsJson + "}");
        if (std::find(buildList.begin(), buildList.end(), name) == buildList.end()) buildList.push_back(name);
        writeBuild();
    }

    void prefab(const std::string& name, const std::string& objectJson) {
        write("prefabs/" + name + ".json", objectJson);
    }

    /// Copies the shipped content file `rel` ("prefabs/Car.json") into this test's content folder,
    /// as `as` when given.
    void shipped(const std::string& rel, const std::string& as = "") {
        const std::filesystem::path to = dir / (as.empty() ? rel : as);
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(std::filesystem::path(BACKHOE_CONTENT_DIR) / rel, to,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    bh::Engine& start(bh::Engine::Options o = {}) {
        o.contentDir = dir;
        engine_ = std::make_unique<bh::Engine>(o);
        return *engine_;
    }

    /// Ends the engine, as quitting the game does (a later start() launches it again).
    void stop() { engine_.reset(); }

    bh::Engine& boot() {
        start().boot();
        return *engine_;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame();
    }

    bh::Engine& eng() { return *engine_; }

    /// The first log line containing `text`, or "" when none does.
    std::string logLineWith(const std::string& text) const {
        for (auto& l : engine_->log().lines())
            if (l.find(text) != std::string::npos) return l;
        return "";
    }

    bh::SceneObject& object(const std::string& path) {
        auto parts = path;
        if (!parts.empty() && parts[0] == '/') parts.erase(0, 1);
        const auto slash = parts.find('/');
        bh::SceneObject* r = engine_->rootNamed(parts.substr(0, slash));
        if (r && slash != std::string::npos) r = r->findPath(parts.substr(slash + 1));
        if (!r) throw std::runtime_error("no object " + path);
        return *r;
    }

    template <class T>
    T& comp(const std::string& path) {
        T* c = object(path).getComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + path);
        return *c;
    }

    std::filesystem::path dir;
    std::vector<std::string> buildList;

private:
    void writeBuild() {
        std::string list;
        for (auto& n : buildList) list += (list.empty() ? "\"" : ", \"") + n + "\"";
        write("build.json", "{\"scenes\": [" + list + "]}");
    }

    std::unique_ptr<bh::Engine> engine_;
};

}  // namespace bhtest
