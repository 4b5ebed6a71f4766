// The engine: main loop, time, scenes, finding objects, the log and random numbers.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/kept_window.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace bh {

class SettingsStore;
class Input;
class Content;
class Assets;

/// The log of the run: every line goes to the log file and, if asked, to stderr; memory keeps the
/// last kKeptLines of them (and every line from a pinned one on, see keepFrom), so a long run does
/// not grow without end.
class Log {
public:
    static constexpr size_t kKeptLines = 1000;

    void write(const std::string& line);
    /// The lines kept in memory, oldest first; the first is line number firstKept().
    const std::deque<std::string>& lines() const { return lines_.items(); }
    /// The number (0-based, counted from the start of the run) of lines().front().
    uint64_t firstKept() const { return lines_.first(); }
    /// How many lines were written in the run.
    uint64_t written() const { return lines_.total(); }
    /// Line number `n`, which must be kept (firstKept() <= n < written()).
    const std::string& line(uint64_t n) const { return lines_.at(n); }
    /// Keeps every line from number `n` on in memory, until the next call (the scenario runner pins
    /// the lines since its last mark); keepFrom(UINT64_MAX) releases the pin.
    void keepFrom(uint64_t n) { lines_.keepFrom(n); }
    /// Writes every later line to `file` as well (the previous file is kept as NAME.prev).
    void openFile(const std::filesystem::path& file);
    void setEcho(bool echo) { echo_ = echo; }
    /// Called for each line after it is stored (the scenario runner listens here).
    void setListener(std::function<void(const std::string&)> fn) { listener_ = std::move(fn); }

private:
    KeptWindow<std::string, kKeptLines> lines_;
    std::ofstream file_;
    bool echo_ = false;
    std::function<void(const std::string&)> listener_;
};

/// Seeded random numbers; the same seed gives the same sequence on every run.
class Random {
public:
    explicit Random(uint32_t seed = 1) : gen_(seed) {}
    void seed(uint32_t s) { gen_.seed(s); }
    /// Uniform integer in [min, maxExclusive); min when the range is empty.
    int range(int min, int maxExclusive);
    /// Uniform float in [min, max].
    float range(float min, float max);
    /// Uniform float in [0, 1].
    float value() { return range(0.0f, 1.0f); }

private:
    std::mt19937 gen_;
};

/// A layer that wants a call once per frame or per physics step (tweens, physics, audio).
struct EngineLayer {
    virtual ~EngineLayer() = default;
    /// After the components' `onPhysicsStep`, with the step length in seconds.
    virtual void physicsStep(double /*dt*/) {}
    /// After the frame's routines and `onAfterUpdate`.
    virtual void frameEnd() {}
    /// Just before the objects of the old scenes are destroyed by a scene load.
    virtual void sceneUnloading() {}
    virtual const char* layerName() const = 0;
};

/// Whether `address` is one that Engine::openAddress opens: an absolute http or https address with
/// a host (letters, digits, '-', '.', international text, or an IPv6 literal; user info and port allowed),
/// without blanks or control characters; the same check as Web::fetchable.
bool isWebAddress(const std::string& address);

/// Facts about the device the game runs on.
struct DeviceInfo {
    int64_t memoryMB = 0;       // system memory in megabytes
    std::string platform;       // kind of platform, "Linux" on desktop
    std::string applicationId;  // the game's own identifier (content/build.json "applicationId")
};

class Engine {
public:
    struct Options {
        std::filesystem::path contentDir = BACKHOE_CONTENT_DIR;
        std::filesystem::path dataDir;  // settings store, log file, analytics record
        uint32_t seed = 1;
        bool echoLog = false;
        bool headless = true;
        /// Program that opens addresses in the system browser ("xdg-open" in play). Empty: addresses
        /// are checked and logged but nothing is started (headless runs and tests).
        std::string browserCommand;
        /// Downloads may reach other machines (play). Off (tests and scenario runs): only servers on
        /// this machine are reached, so those runs never depend on the internet.
        bool internet = false;
        /// Reported system memory in megabytes; unset: read from the system.
        std::optional<int64_t> memoryMB;
    };

    static constexpr double kFrameTime = 1.0 / 60.0;  // one frame of unscaled time
    static constexpr double kPhysicsStep = 0.02;      // one physics step of scaled time

    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The running engine (there is at most one at a time).
    static Engine& get();
    static bool exists();

    const Options& options() const { return options_; }

    // ---- main loop ----
    /// Starts the run: opens the first scene of the build (throws ContentError on bad content).
    void boot();
    /// One frame: input, starts, physics steps, updates, routines, after-updates, destroys, load.
    void frame();
    /// Flushes the store and tears down all scenes (objects get their disable and destroy calls).
    void shutdown();
    /// Set by a quit request; the play loop stops.
    bool quitRequested() const { return quit_; }
    void requestQuit() { quit_ = true; }

    // ---- time ----
    /// Scaled game time since the start, at the beginning of this frame.
    double time() const { return time_; }
    /// Unscaled time since the start.
    double realTime() const { return realTime_; }
    /// Scaled frame time; the step length inside `onPhysicsStep`.
    float deltaTime() const { return inPhysics_ ? static_cast<float>(kPhysicsStep) : static_cast<float>(delta_); }
    float realDeltaTime() const { return static_cast<float>(kFrameTime); }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s > 0 ? s : 0; }  // negative and NaN mean stopped
    uint64_t frameCount() const { return frames_; }
    uint64_t physicsSteps() const { return physicsSteps_; }

    // ---- scenes ----
    /// Scene names of the build list, the first being the splash screen.
    const std::vector<std::string>& buildScenes() const;
    /// Asks for `name` to replace all loaded scenes at the end of this frame. An unknown or broken
    /// scene is logged and the game stays where it is; returns false then (when known at once).
    bool loadScene(const std::string& name);
    /// Replaces the loaded scenes with `name` at once (between frames only). Throws ContentError.
    void loadSceneNow(const std::string& name);
    const std::string& activeSceneName() const { return activeScene_; }
    /// The scene of the last load that failed (unknown or broken), until a load succeeds.
    const std::string& lastFailedLoad() const { return lastFailedLoad_; }
    /// How many requested loads failed because the scene's content is broken, and the last message.
    uint64_t contentFailures() const { return contentFailures_; }
    const std::string& lastContentError() const { return lastContentError_; }
    /// Marks the root of `o` to be kept across scene loads.
    void keepAcrossLoads(SceneObject& o);

    // ---- objects ----
    /// A new empty object, active, a root of the active scene (or a child of `parent`).
    SceneObject& createObject(const std::string& name, SceneObject* parent = nullptr);
    /// A copy of `tmpl` (a prefab template or a scene object) at a world pose, as a root of the active
    /// scene or under `parent`. References inside the copied hierarchy point into the copy.
    SceneObject& copy(const SceneObject& tmpl, const Vec3& position, const Quat& rotation, SceneObject* parent = nullptr);
    /// A copy keeping the template's own local pose.
    SceneObject& copy(const SceneObject& tmpl, SceneObject* parent = nullptr);
    /// Destroys at the end of the frame.
    void destroy(SceneObject& o);
    void destroy(Component& c);
    /// Destroys at once.
    void destroyNow(SceneObject& o);

    /// The first active object with that name (active scene first, then kept objects).
    SceneObject* findByName(const std::string& name) const;
    /// The first active object with that tag.
    SceneObject* findTagged(const std::string& tag) const;
    std::vector<SceneObject*> findAllTagged(const std::string& tag) const;
    /// The first component of a type in hierarchy order; inactive objects only when asked.
    Component* findComponent(const TypeInfo& type, bool includeInactive = false) const;
    template <class T>
    T* findComponent(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findComponents(bool includeInactive = false) const;
    /// Roots of the active scene, then the kept roots, in order.
    std::vector<SceneObject*> roots() const;
    /// The first root named `name` (active scene first, then kept roots).
    SceneObject* rootNamed(const std::string& name) const;
    /// Visits every object depth first, roots in order; return false from `fn` to stop.
    void forEachObject(const std::function<bool(SceneObject&)>& fn, bool includeInactive = true) const;

    /// Runs the operation named `op` (no argument) on every component of `o` that has it.
    void sendOperation(SceneObject& o, const std::string& op);
    /// Runs a registered operation on one component; logs and returns false if it has none.
    bool runOperation(Component& c, const std::string& op, const OpArg& arg = {});

    // ---- application state ----
    /// The application went to the background (true) or came back (false).
    void setApplicationPaused(bool paused);
    bool applicationPaused() const { return appPaused_; }
    /// The global audio pause.
    void setAudioPaused(bool p) { audioPaused_ = p; }
    bool audioPaused() const { return audioPaused_; }

    // ---- device ----
    /// Memory size, platform kind and application identifier.
    const DeviceInfo& device();
    /// Opens an http or https address in the system browser (isWebAddress): characters outside the
    /// URI set are percent-encoded, and the address goes to the browser command as its one
    /// argument, without a shell. Anything else is refused with a log line. Returns whether the
    /// address was accepted.
    bool openAddress(const std::string& address);
    /// Every address accepted by openAddress in this run, in order.
    const std::vector<std::string>& openedAddresses() const { return opened_; }

    // ---- services ----
    Log& log() { return log_; }
    Random& random() { return random_; }
    Input& input() { return *input_; }
    SettingsStore& store() { return *store_; }
    Content& content() { return *content_; }
    Assets& assets() { return *assets_; }
    Registry& registry() { return Registry::get(); }
    void addLayer(EngineLayer* layer) { layers_.push_back(layer); }
    void removeLayer(EngineLayer* layer);
    /// The engine's one instance of a platform service (ad network, analytics, tweens), created on
    /// first use and destroyed with the engine, after the scenes, newest first.
    template <class T>
    T& service();

    /// Runs `fn`, catching and logging any error a component call raises, as the engine does for
    /// its own calls. `what` names the call in the log line.
    void guarded(const char* what, const Component* c, const std::function<void()>& fn);

    // ---- used by components and routines (not by game code directly) ----
    void startRoutine(Component& owner, Routine routine);
    void stopRoutines(Component& owner);
    void callAfter(Component& owner, double seconds, double interval, std::function<void()> fn);
    void cancelCalls(Component& owner);
    void scheduleResume(Routine::Handle h, double seconds, bool realtime);
    void scheduleNextFrame(Routine::Handle h);
    /// Delivers creation / enable / disable calls below `o` after an activation change.
    void activationChanged(SceneObject& o, bool wasActiveInHierarchy);
    void componentEnabledChanged(Component& c);
    void componentAdded(Component& c);

private:
    friend class SceneObject;
    std::unique_ptr<SceneObject> takeRoot(SceneObject& o);
    void addRoot(std::unique_ptr<SceneObject> o, bool kept);
    struct Scheduled;
    struct RoutineRec;
    void runStarts();
    void runPhysicsStep();
    void runDue();
    void endOfFrame();
    void runPendingDestroys();
    void logError(const Component* c, const char* what, const std::string& error);
    void noteFailedLoad(const std::string& name, const std::string& why);
    void deliverDisable(Component& c);
    void deliverDestroy(Component& c);
    void performLoad(const std::string& name);
    SceneObject& place(std::unique_ptr<SceneObject> o, SceneObject* parent, const Vec3* position, const Quat* rotation);
    SceneObject* findFirstActive(const std::function<bool(const SceneObject&)>& match) const;
    void destroyRoots(std::vector<std::unique_ptr<SceneObject>>& roots);
    void createTree(SceneObject& o);
    void deactivateTree(SceneObject& o, bool destroying);
    void destroyTree(SceneObject& o);
    void collect(std::vector<Ref<Component>>& out) const;
    void killOwnedBy(const Component* c, bool routines, bool calls);
    void resume(uint64_t id);

    Options options_;
    Log log_;
    Random random_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<Assets> assets_;
    std::unique_ptr<Content> content_;
    std::vector<EngineLayer*> layers_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::shared_ptr<void>> serviceOrder_;
    std::optional<DeviceInfo> device_;
    std::vector<std::string> opened_;
    std::vector<int> browserPids_;

    std::vector<std::unique_ptr<SceneObject>> sceneRoots_;
    std::vector<std::unique_ptr<SceneObject>> keptRoots_;
    std::string activeScene_;
    std::string lastFailedLoad_;
    std::string lastContentError_;
    uint64_t contentFailures_ = 0;
    std::unordered_map<std::string, uint64_t> errorCounts_;
    std::optional<std::string> pendingLoad_;
    std::vector<Ref<SceneObject>> pendingDestroyObjects_;
    std::vector<Ref<Component>> pendingDestroyComponents_;

    double time_ = 0, realTime_ = 0, delta_ = 0, physicsAccumulator_ = 0;
    float timeScale_ = 1;
    bool inPhysics_ = false;
    uint64_t frames_ = 0, physicsSteps_ = 0;
    bool quit_ = false, appPaused_ = false, audioPaused_ = false, booted_ = false;

    uint64_t nextSeq_ = 1;
    std::multimap<std::pair<double, uint64_t>, std::unique_ptr<Scheduled>> gameQueue_;
    std::multimap<std::pair<double, uint64_t>, std::unique_ptr<Scheduled>> realQueue_;
    std::vector<uint64_t> nextFrameQueue_;
    std::unordered_map<uint64_t, std::unique_ptr<RoutineRec>> routines_;
};

/// The running engine; shorthand for Engine::get().
inline Engine& engine() { return Engine::get(); }
/// Writes a line to the game's log.
inline void logLine(const std::string& line) { Engine::get().log().write(line); }

template <class T>
T& Engine::service() {
    auto it = services_.find(typeid(T));
    if (it != services_.end()) return *static_cast<T*>(it->second.get());
    auto made = std::make_shared<T>();
    services_.emplace(typeid(T), made);
    serviceOrder_.push_back(made);
    return *made;
}

template <class T>
T* Engine::findComponent(bool includeInactive) const {
    T* found = nullptr;
    forEachObject(
        [&](SceneObject& o) {
            if (!includeInactive && !o.activeInTree()) return true;
            found = o.getComponent<T>();
            return found == nullptr;
        },
        includeInactive);
    return found;
}

template <class T>
std::vector<T*> Engine::findComponents(bool includeInactive) const {
    std::vector<T*> out;
    forEachObject(
        [&](SceneObject& o) {
            if (!includeInactive && !o.activeInTree()) return true;
            for (T* t : o.getComponents<T>()) out.push_back(t);
            return true;
        },
        includeInactive);
    return out;
}

}  // namespace bh
