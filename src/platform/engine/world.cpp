/*
 * Runs the game's world: starts the engine, builds and swaps scenes, delivers the lifecycle calls
 * of components and advances time in fixed frames. frame() goes through start calls, physics
 * steps, updates, due work and after-updates, and leaves requested destroys and scene loads to its
 * end. A call into a component may destroy the objects being visited, so lists are first copied
 * into Ref handles and each handle is tested again before use. Flags on the component keep its
 * create, enable and start calls from being delivered twice. Component calls go through guarded(),
 * which logs an exception and lets the frame go on.
 */
#include "platform/engine/world.h"

#include <algorithm>
#include <iostream>

#include "platform/engine/assets.h"
#include "platform/engine/content.h"
#include "platform/settings_store.h"
#include "platform/touch_input.h"

namespace bh {

namespace {
// The one running engine: set early in the constructor, cleared last in the destructor or when the
// start fails.
Engine* gCurrent = nullptr;
// Slack in seconds for rounding in summed frame times, so that a step or call due exactly now is
// not put off by a frame.
constexpr double kEps = 1e-9;
// Objects whose destroyNow is under way: a call made from their disable or destroy calls that
// would destroy them (or something below them) again is already being done.
std::vector<const SceneObject*> gDestroying;
}  // namespace

// ---- Log ----

void Log::write(const std::string& line) {
    lines_.push(line);
    if (file_.is_open()) {
        file_ << line << '\n';
        // Flushed line by line, so that the last messages are in the file if the process dies.
        file_.flush();
    }
    if (echo_) std::cerr << line << '\n';
    if (listener_) listener_(line);
}

void Log::openFile(const std::filesystem::path& file) {
    std::error_code ec;
    // Keeps one older log beside the new one. Errors here are ignored: if the rename fails, the
    // old log is overwritten.
    if (std::filesystem::exists(file, ec)) {
        auto prev = file;
        prev += ".prev";
        std::filesystem::rename(file, prev, ec);
    }
    file_.open(file, std::ios::out | std::ios::trunc);
}

// ---- Random ----

int Random::range(int min, int maxExclusive) {
    // An empty or reversed range gives `min` without drawing, so it does not advance the sequence.
    if (maxExclusive <= min) return min;
    // Widened to 64 bits, because the distance between two ints can be larger than an int holds.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    // Rejection sampling keeps the pick uniform and the sequence the same on every platform.
    const uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % span);
    // With a span of 10, `limit` is 4294967290. The six draws from there up are thrown away, since
    // they would make 0 to 5 a little more likely than 6 to 9.
    uint64_t x;
    do x = gen_();
    while (x >= limit);
    return static_cast<int>(min + static_cast<int64_t>(x % span));
}

float Random::range(float min, float max) {
    // Dividing by 2^32 - 1 lets `u` reach 1, so `max` itself can come out, unlike in the integer
    // version.
    const double u = static_cast<double>(gen_()) / 4294967295.0;
    return static_cast<float>(min + (max - min) * u);
}

// ---- Engine: scheduled work ----

struct Engine::Scheduled {
    Ref<Component> owner;
    // Compared as an address by killOwnedBy(), while `owner` tells whether the component still
    // exists.
    const Component* ownerRaw = nullptr;
    uint64_t routine = 0;  // a routine to resume, or 0 for a call
    std::function<void()> fn;
    double interval = -1;  // repeating calls: seconds between runs
    double base = 0;       // repeating calls: due time of the first run
    int64_t runs = 0;
    uint32_t epoch = 0;  // the owner's call epoch when scheduled: cancelled when it differs
    uint64_t frame = 0;  // the frame it was scheduled in: it runs in a later frame at the earliest
    bool realtime = false;
};

// A started routine, held in routines_ under its id. The record is responsible for the coroutine
// frame behind `handle`: code that erases a record has to destroy the frame first, or the frame
// leaks.
struct Engine::RoutineRec {
    Routine::Handle handle;
    Ref<Component> owner;
    const Component* ownerRaw = nullptr;
    bool killed = false;
    bool running = false;         // on the stack now (possibly below a routine it started)
    uint64_t nextFrameAsked = 0;  // frame in which it last asked to resume in the next frame
};

Engine::Engine(Options options) : options_(std::move(options)), random_(options_.seed) {
    // Thrown before gCurrent is touched, so the engine already running stays in place.
    if (gCurrent) throw std::logic_error("only one engine may run at a time");
    // Set before the rest of the start, so that code run by it can already call Engine::get().
    gCurrent = this;
    try {
        registerAllTypes();
        Registry::get().resetStatics();
        log_.setEcho(options_.echoLog);
        input_ = std::make_unique<Input>();
        auto logFn = [this](const std::string& line) { log_.write(line); };
        if (!options_.dataDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options_.dataDir, ec);
            log_.openFile(options_.dataDir / "backhoe.log");
            store_ = SettingsStore::open(options_.dataDir / "settings.db", logFn);
        } else {
            // Without a data directory no log file is opened and the settings live in memory.
            store_ = SettingsStore::inMemory();
        }
        // Assets come first, since the content is built on a reference to them.
        assets_ = std::make_unique<Assets>(options_.contentDir);
        content_ = std::make_unique<Content>(options_.contentDir, *assets_);
    } catch (...) {
        gCurrent = nullptr;  // a failed start leaves no engine behind
        throw;
    }
}

Engine::~Engine() {
    try {
        // Runs while services and content still exist, because destroy calls may use them. An
        // exception must not leave a destructor, so it is dropped.
        shutdown();
    } catch (...) {
    }
    // Routine frames first: their locals may hold references into the scene.
    for (auto& [id, rec] : routines_)
        if (rec->handle) rec->handle.destroy();
    routines_.clear();
    gameQueue_.clear();
    realQueue_.clear();
    sceneRoots_.clear();
    keptRoots_.clear();
    // Services outlive the scenes whose components may use them. `serviceOrder_` is then emptied
    // from the back, newest entry first.
    services_.clear();
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
    content_.reset();
    // Cleared last, so that destructors run by the lines above can still reach the engine.
    gCurrent = nullptr;
}

Engine& Engine::get() {
    if (!gCurrent) throw std::logic_error("no engine is running");
    return *gCurrent;
}

bool Engine::exists() { return gCurrent != nullptr; }

void Engine::removeLayer(EngineLayer* layer) { layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end()); }

// Confines an exception to the one call that threw it: the caller goes on with the next component.
// `c` may be null for work that belongs to no component.
void Engine::guarded(const char* what, const Component* c, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        logError(c, what, e.what());
    } catch (...) {
        logError(c, what, "unknown error");
    }
}

void Engine::logError(const Component* c, const char* what, const std::string& error) {
    const std::string who = c ? c->typeName() + "." + what : what;
    const std::string where = (c && c->object_) ? " on " + c->object_->path() : "";
    // Errors are counted by this full text, so the same fault on another object, or with another
    // message, is logged on its own.
    const std::string line = "Error in " + who + where + ": " + error;
    // A fault in a per-step call repeats 50 times a second: log it once, then at every tenfold.
    const uint64_t n = ++errorCounts_[line];
    if (n == 1) {
        log_.write(line);
        return;
    }
    // Finds the smallest power of ten that is not below `n`. For n = 10 that is 10 and the line is
    // written; for n = 11 it is 100 and nothing is.
    uint64_t p = 10;
    while (p < n) p *= 10;
    if (p == n) log_.write(line + " (" + std::to_string(n) + " times)");
}

// ---- boot and main loop ----

const std::vector<std::string>& Engine::buildScenes() const { return content_->buildList(); }

void Engine::boot() {
    const auto& scenes = content_->buildList();
    if (scenes.empty()) throw ContentError("the build list names no scene", "build.json");
    booted_ = true;
    // A first scene that cannot be built throws to the caller here, while a load at the end of a
    // frame is logged and the game goes on.
    loadSceneNow(scenes.front());
}

// Lists the components due for per-frame calls: parents before children, scene roots before kept
// ones. An inactive object hides its whole subtree. Components without their start call are left
// out, so no update comes before onStart.
void Engine::collect(std::vector<Ref<Component>>& out) const {
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        if (!o.active_) return;
        for (auto& c : o.components_)
            if (c->enabled_ && c->started_) out.emplace_back(c.get());
        for (auto& ch : o.children_) walk(*ch);
    };
    for (auto& r : sceneRoots_) walk(*r);
    for (auto& r : keptRoots_) walk(*r);
}

void Engine::runStarts() {
    // Start calls may create or enable more components, which get their own start in a further
    // round of the same frame. The cap keeps a chain of starts that goes on creating objects from
    // hanging the frame; what is left waits for the next one.
    for (int round = 0; round < 100; ++round) {
        std::vector<Ref<Component>> pending;
        std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
            if (!o.active_) return;
            for (auto& c : o.components_)
                if (c->enabled_ && c->created_ && !c->started_) pending.emplace_back(c.get());
            for (auto& ch : o.children_) walk(*ch);
        };
        for (auto& r : sceneRoots_) walk(*r);
        for (auto& r : keptRoots_) walk(*r);
        if (pending.empty()) return;
        for (auto& ref : pending) {
            Component* c = ref.get();
            // An earlier start call of this round may have destroyed, started or switched off this
            // component.
            if (!c || c->started_ || !c->activeAndEnabled()) continue;
            // Set before the call, so that an onStart that throws is not repeated in each frame.
            c->started_ = true;
            guarded("onStart", c, [c] { c->onStart(); });
        }
    }
}

void Engine::runPhysicsStep() {
    inPhysics_ = true;
    ++physicsSteps_;
    std::vector<Ref<Component>> comps;
    collect(comps);
    for (auto& ref : comps)
        if (Component* c = ref.get(); c && c->activeAndEnabled())
            guarded("onPhysicsStep", c, [c] { c->onPhysicsStep(); });
    // Walks a copy, because a layer may add or remove layers during the call.
    for (EngineLayer* l : std::vector<EngineLayer*>(layers_)) l->physicsStep(kPhysicsStep);
    inPhysics_ = false;
}

void Engine::frame() {
    ++frames_;
    realTime_ += kFrameTime;
    // At time scale 0 game time stands still: no physics time builds up and game-time waits do not
    // come nearer. Updates and the real-time queue carry on.
    delta_ = kFrameTime * timeScale_;
    time_ += delta_;
    input_->beginFrame();

    runStarts();

    // Collects game time and spends it in fixed steps, carrying the rest over. With a step of 0.02
    // and a delta of 0.05, two steps run and 0.01 stays for the next frame.
    physicsAccumulator_ += delta_;
    while (physicsAccumulator_ >= kPhysicsStep - kEps) {
        physicsAccumulator_ -= kPhysicsStep;
        runPhysicsStep();
    }

    std::vector<Ref<Component>> comps;
    collect(comps);
    for (auto& ref : comps)
        if (Component* c = ref.get(); c && c->activeAndEnabled()) guarded("onUpdate", c, [c] { c->onUpdate(); });

    // After the updates and before the after-updates, so that onAfterUpdate sees what routines and
    // delayed calls changed.
    runDue();

    comps.clear();
    // Collected anew, since the updates and the due work may have enabled, disabled or destroyed
    // components.
    collect(comps);
    for (auto& ref : comps)
        if (Component* c = ref.get(); c && c->activeAndEnabled())
            guarded("onAfterUpdate", c, [c] { c->onAfterUpdate(); });

    for (EngineLayer* l : std::vector<EngineLayer*>(layers_)) l->frameEnd();

    endOfFrame();
}

void Engine::endOfFrame() {
    runPendingDestroys();
    if (pendingLoad_) {
        // The request is copied and cleared before the load, so that a loadScene() made by the new
        // scene's creation calls is kept for the end of the next frame.
        std::string name = *pendingLoad_;
        pendingLoad_.reset();
        try {
            performLoad(name);
        } catch (const ContentError& e) {
            // performLoad() builds the new scene before it tears anything down, so after a content
            // error the old scene is still whole and keeps running.
            lastContentError_ = e.message();
            ++contentFailures_;
            noteFailedLoad(name, "could not be loaded: " + e.message());
        }
        // Objects that the new scene's creation calls removed (duplicates of kept services) go
        // before its first frame.
        runPendingDestroys();
    }
}

void Engine::runPendingDestroys() {
    // Destroys requested during the frame take effect now, in request order.
    while (!pendingDestroyComponents_.empty() || !pendingDestroyObjects_.empty()) {
        // Disable and destroy calls may ask for more destroys. Moving the list out lets those
        // gather in an empty one, and the outer loop comes round again until both lists stay
        // empty. In each round components go before objects.
        auto comps = std::move(pendingDestroyComponents_);
        pendingDestroyComponents_.clear();
        for (auto& ref : comps) {
            // A component asked for twice is gone by its second entry, whose Ref is then null.
            Component* c = ref.get();
            if (!c) continue;
            deliverDisable(*c);
            if (!(c = ref.get())) continue;  // its own calls may have destroyed its object
            deliverDestroy(*c);
            if (!(c = ref.get())) continue;
            SceneObject& o = *c->object_;
            // Searched for just now, because the calls above may have added or removed components
            // and moved its place.
            auto it = std::find_if(o.components_.begin(), o.components_.end(), [&](auto& p) { return p.get() == c; });
            if (it != o.components_.end()) o.components_.erase(it);
        }
        auto objs = std::move(pendingDestroyObjects_);
        pendingDestroyObjects_.clear();
        for (auto& ref : objs)
            if (SceneObject* o = ref.get()) destroyNow(*o);
    }
}

void Engine::shutdown() {
    if (!store_) return;
    // Saved before the destroy calls run, and again below for whatever those calls stored.
    store_->flush();
    destroyRoots(sceneRoots_);
    destroyRoots(keptRoots_);
    // Whatever the destroy calls created in the meantime goes without calls of its own.
    sceneRoots_.clear();
    keptRoots_.clear();
    store_->flush();
}

// ---- scenes ----

bool Engine::loadScene(const std::string& name) {
    bool known = false;
    try {
        // The build list itself may be unreadable; that is logged as a failed load and does not
        // reach the caller as an exception.
        known = content_->hasScene(name);
    } catch (const ContentError& e) {
        noteFailedLoad(name, "could not be loaded: " + e.message());
        return false;
    }
    if (!known) {
        noteFailedLoad(name, "is not in the build list; staying in \"" + activeScene_ + "\"");
        return false;
    }
    // Just a request: endOfFrame() does the load, so the caller's scene stays intact until then.
    // True means accepted, not loaded. A second request in the same frame replaces the first.
    pendingLoad_ = name;
    return true;
}

void Engine::noteFailedLoad(const std::string& name, const std::string& why) {
    // Stays set until a scene loads successfully; performLoad() clears it.
    lastFailedLoad_ = name;
    log_.write("Scene \"" + name + "\" " + why);
}

// Swaps the scene inside the call, without waiting for the end of the frame, so objects of the old
// scene are gone on return. Errors go to the caller.
void Engine::loadSceneNow(const std::string& name) {
    if (!content_->hasScene(name)) throw ContentError("no scene \"" + name + "\" in the build list", "build.json");
    performLoad(name);
    runPendingDestroys();
}

void Engine::performLoad(const std::string& name) {
    // Build first: a broken scene leaves the game where it is.
    auto fresh = content_->buildScene(name);
    // Layers hear of the change while the old scene's objects still exist. Kept roots are not
    // destroyed below.
    for (EngineLayer* l : std::vector<EngineLayer*>(layers_)) l->sceneUnloading();
    destroyRoots(sceneRoots_);
    activeScene_ = name;
    lastFailedLoad_.clear();
    log_.write("Scene loaded: " + name);
    std::vector<Ref<SceneObject>> roots;
    for (auto& r : fresh) {
        // All roots enter the world before the first creation call, so that a creation call can
        // already find objects under a later root.
        r->inWorld_ = true;
        roots.emplace_back(r.get());
        sceneRoots_.push_back(std::move(r));
    }
    // Every creation call of the scene comes before any start call (starts run in the next frame).
    for (auto& ref : roots)
        if (SceneObject* r = ref.get(); r && r->activeInTree()) createTree(*r);
}

void Engine::destroyRoots(std::vector<std::unique_ptr<SceneObject>>& roots) {
    // The roots there are now, last first; objects that their destroy calls create are left alone,
    // so that a destroy call that keeps creating objects cannot keep this going.
    std::vector<Ref<SceneObject>> present(roots.begin(), roots.end());
    for (auto it = present.rbegin(); it != present.rend(); ++it)
        if (SceneObject* o = it->get()) destroyNow(*o);
}

// Works on the whole tree: asking for a child keeps its root and everything under it. A root that
// is not among the scene's roots, for instance one still being built, is left unmarked.
void Engine::keepAcrossLoads(SceneObject& o) {
    SceneObject& r = o.root();
    if (r.persistent_) return;
    auto it = std::find_if(sceneRoots_.begin(), sceneRoots_.end(), [&](auto& p) { return p.get() == &r; });
    if (it == sceneRoots_.end()) return;
    r.persistent_ = true;
    keptRoots_.push_back(std::move(*it));
    sceneRoots_.erase(it);
}

// Hands ownership to the caller, who frees the object by dropping the pointer. Null means that `o`
// is no root.
std::unique_ptr<SceneObject> Engine::takeRoot(SceneObject& o) {
    for (auto* list : {&sceneRoots_, &keptRoots_}) {
        auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == &o; });
        if (it != list->end()) {
            auto p = std::move(*it);
            list->erase(it);
            return p;
        }
    }
    return nullptr;
}

void Engine::addRoot(std::unique_ptr<SceneObject> o, bool kept) {
    o->parent_ = nullptr;
    (kept ? keptRoots_ : sceneRoots_).push_back(std::move(o));
}

// ---- activation ----

void Engine::createTree(SceneObject& o) {
    // Gives the components of an active tree their create and enable calls, an object's own before
    // its children's. The flags make it repeatable: turning an object on again delivers onEnable
    // but no second onCreate.
    if (!o.activeInTree()) return;
    Ref<SceneObject> self(&o);  // a call below may destroy the object
    std::vector<Ref<Component>> comps(o.components_.begin(), o.components_.end());
    for (auto& ref : comps) {
        if (!self) return;
        Component* c = ref.get();
        // If an earlier call switched the object off, the remaining components are passed over;
        // they get their calls when it turns active again.
        if (!c || !o.activeInTree()) continue;
        if (!c->created_) {
            c->created_ = true;
            guarded("onCreate", c, [c] { c->onCreate(); });
        }
        // Fetched again, because onCreate may have destroyed its own component.
        c = ref.get();
        if (c && c->enabled_ && !c->enabledCalled_ && o.activeInTree()) {
            c->enabledCalled_ = true;
            guarded("onEnable", c, [c] { c->onEnable(); });
        }
    }
    if (!self) return;
    // A call may move a child to another parent, so the copied list is checked against the current
    // parent below.
    std::vector<Ref<SceneObject>> kids(o.children_.begin(), o.children_.end());
    for (auto& ref : kids)
        if (SceneObject* k = ref.get(); k && k->parent_ == &o) createTree(*k);
}

// Sends disable calls down the tree and ends the routines and delayed calls of its components.
// Disabling a single component goes through componentEnabledChanged() instead and leaves its timed
// work running. With `destroying` set, children that are themselves switched off are visited too.
void Engine::deactivateTree(SceneObject& o, bool destroying) {
    Ref<SceneObject> self(&o);  // a call below may destroy the object
    std::vector<Ref<Component>> comps(o.components_.begin(), o.components_.end());
    for (auto& ref : comps) {
        Component* c = ref.get();
        if (!c) continue;
        deliverDisable(*c);
        if (Component* cc = ref.get()) killOwnedBy(cc, true, true);
    }
    if (!self) return;
    std::vector<Ref<SceneObject>> kids(o.children_.begin(), o.children_.end());
    for (auto& ref : kids)
        if (SceneObject* k = ref.get(); k && (k->active_ || destroying)) deactivateTree(*k, destroying);
}

// `wasActive` is the effective state before the change. Switching a child under an inactive parent
// alters nothing in effect, so no call goes out.
void Engine::activationChanged(SceneObject& o, bool wasActive) {
    const bool now = o.activeInTree();
    if (now == wasActive) return;
    if (now) createTree(o);
    else deactivateTree(o, false);
}

void Engine::componentEnabledChanged(Component& c) {
    // A component without its onCreate, or on an inactive object, gets no call now; createTree()
    // looks at its enabled flag later.
    if (!c.created_ || !c.object_->activeInTree()) return;
    if (c.enabled_ && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        guarded("onEnable", &c, [&c] { c.onEnable(); });
    } else if (!c.enabled_) {
        deliverDisable(c);
    }
}

void Engine::deliverDestroy(Component& c) {
    // Its timed work ends first, and again after the call in case the call started some.
    Ref<Component> ref(&c);
    killOwnedBy(&c, true, true);
    // A component whose object was never active has had no onCreate, and so gets no onDestroy
    // either.
    if (c.created_) {
        c.created_ = false;  // delivered once, whatever it sets off
        guarded("onDestroy", &c, [&c] { c.onDestroy(); });
    }
    if (Component* still = ref.get()) killOwnedBy(still, true, true);
}

void Engine::deliverDisable(Component& c) {
    if (!c.enabledCalled_) return;
    // Cleared before the call, so that a disable set off from inside onDisable is not delivered
    // twice. Each onDisable thus answers one onEnable.
    c.enabledCalled_ = false;
    guarded("onDisable", &c, [&c] { c.onDisable(); });
}

// Gives a component added to an active object its create and enable calls at once; runStarts()
// delivers onStart later. On an inactive object both wait for createTree().
void Engine::componentAdded(Component& c) {
    if (!c.object_->activeInTree()) return;
    Ref<Component> ref(&c);
    c.created_ = true;
    guarded("onCreate", &c, [&c] { c.onCreate(); });
    // onCreate may have destroyed or disabled the component, or toggled it so that onEnable has
    // already been delivered.
    if (Component* p = ref.get(); p && p->enabled_ && !p->enabledCalled_ && p->object_->activeInTree()) {
        p->enabledCalled_ = true;
        guarded("onEnable", p, [p] { p->onEnable(); });
    }
}

// ---- objects ----

SceneObject& Engine::createObject(const std::string& name, SceneObject* parent) {
    // No creation pass is needed here, unlike in place(): components added afterwards get their
    // calls from componentAdded().
    auto o = std::make_unique<SceneObject>(name);
    SceneObject* raw = o.get();
    if (parent) {
        parent->attachChild(std::move(o));
    } else {
        o->inWorld_ = true;
        sceneRoots_.push_back(std::move(o));
    }
    return *raw;
}

SceneObject& Engine::place(std::unique_ptr<SceneObject> o, SceneObject* parent, const Vec3* position,
                           const Quat* rotation) {
    SceneObject* raw = o.get();
    if (parent) {
        parent->attachChild(std::move(o));
    } else {
        o->inWorld_ = true;
        sceneRoots_.push_back(std::move(o));
    }
    // Placed before the creation calls, so that they see the final pose.
    if (position) raw->transform().setPosition(*position);
    if (rotation) raw->transform().setRotation(*rotation);
    // Under a parent that is not in the world yet, the calls wait until that tree goes live.
    if (raw->live() && raw->activeInTree()) createTree(*raw);
    return *raw;
}

SceneObject& Engine::copy(const SceneObject& tmpl, SceneObject* parent) {
    return place(cloneHierarchy(tmpl), parent, nullptr, nullptr);
}

SceneObject& Engine::copy(const SceneObject& tmpl, const Vec3& position, const Quat& rotation, SceneObject* parent) {
    return place(cloneHierarchy(tmpl), parent, &position, &rotation);
}

void Engine::destroy(SceneObject& o) {
    // The object stays whole until the end of the frame; the flag keeps a repeated request from
    // listing it twice.
    if (o.destroyRequested_) return;
    o.destroyRequested_ = true;
    pendingDestroyObjects_.emplace_back(&o);
}

void Engine::destroy(Component& c) { pendingDestroyComponents_.emplace_back(&c); }

// Delivers the destroy calls, parent before children, but frees nothing. destroyNow() does that
// once the whole tree has been told.
void Engine::destroyTree(SceneObject& o) {
    Ref<SceneObject> self(&o);  // a call below may destroy the object
    std::vector<Ref<Component>> comps(o.components_.begin(), o.components_.end());
    for (auto& ref : comps) {
        Component* c = ref.get();
        if (!c) continue;
        deliverDestroy(*c);
    }
    if (!self) return;
    std::vector<Ref<SceneObject>> kids(o.children_.begin(), o.children_.end());
    for (auto& ref : kids)
        if (SceneObject* k = ref.get()) destroyTree(*k);
}

void Engine::destroyNow(SceneObject& o) {
    // Looks at the object and all its ancestors: if any of them is already being destroyed, that
    // destroy takes this object along.
    for (const SceneObject* p = &o; p; p = p->parent_)
        if (std::find(gDestroying.begin(), gDestroying.end(), p) != gDestroying.end()) return;
    gDestroying.push_back(&o);
    // Takes the entry off on each way out. `done` is declared before `owned`, so it is undone
    // after it: the object's destructors still run while the entry stands.
    struct Done {
        ~Done() { gDestroying.pop_back(); }
    } done;
    Ref<SceneObject> ref(&o);
    // Every component still enabled gets its disable call, also when the object was just turned
    // off and this runs from inside that change.
    if (o.live()) deactivateTree(o, true);
    // The entry stops nested destroys of this object and of what lies below it, but a disable call
    // may still destroy its parent, which frees this object too.
    if (!ref) return;
    if (o.live()) destroyTree(o);
    if (!ref) return;
    std::unique_ptr<SceneObject> owned;
    // The parent is read after the calls, since they may have moved the object.
    if (SceneObject* p = o.parent_) {
        auto it = std::find_if(p->children_.begin(), p->children_.end(), [&](auto& c) { return c.get() == &o; });
        if (it != p->children_.end()) {
            owned = std::move(*it);
            p->children_.erase(it);
        }
    } else {
        owned = takeRoot(o);
    }
    // `owned` frees the object and everything below it here.
}

SceneObject* Engine::findFirstActive(const std::function<bool(const SceneObject&)>& match) const {
    SceneObject* found = nullptr;
    forEachObject(
        [&](SceneObject& o) {
            // Returning false on a hit ends the walk, so the first match in tree order wins, with
            // scene roots searched before kept ones.
            if (o.activeInTree() && match(o)) found = &o;
            return found == nullptr;
        },
        false);
    return found;
}

SceneObject* Engine::findByName(const std::string& name) const {
    return findFirstActive([&](const SceneObject& o) { return o.name_ == name; });
}

SceneObject* Engine::findTagged(const std::string& tag) const {
    if (tag.empty()) return nullptr;  // an empty tag is no tag
    return findFirstActive([&](const SceneObject& o) { return o.tag_ == tag; });
}

std::vector<SceneObject*> Engine::findAllTagged(const std::string& tag) const {
    std::vector<SceneObject*> out;
    if (tag.empty()) return out;
    forEachObject(
        [&](SceneObject& o) {
            if (o.tag_ == tag && o.activeInTree()) out.push_back(&o);
            return true;
        },
        false);
    return out;
}

Component* Engine::findComponent(const TypeInfo& type, bool includeInactive) const {
    Component* found = nullptr;
    forEachObject(
        [&](SceneObject& o) {
            if (!includeInactive && !o.activeInTree()) return true;
            found = o.getComponent(type);
            return found == nullptr;
        },
        includeInactive);
    return found;
}

std::vector<SceneObject*> Engine::roots() const {
    std::vector<SceneObject*> out;
    for (auto& r : sceneRoots_) out.push_back(r.get());
    for (auto& r : keptRoots_) out.push_back(r.get());
    return out;
}

// Looks at roots alone and finds inactive ones too, unlike findByName().
SceneObject* Engine::rootNamed(const std::string& name) const {
    for (auto& r : sceneRoots_)
        if (r->name_ == name) return r.get();
    for (auto& r : keptRoots_)
        if (r->name_ == name) return r.get();
    return nullptr;
}

// Visits parents before children until `fn` returns false, which ends the whole walk. The child
// and root lists are walked directly, so `fn` must not add, remove or move objects.
void Engine::forEachObject(const std::function<bool(SceneObject&)>& fn, bool includeInactive) const {
    std::function<bool(SceneObject&)> walk = [&](SceneObject& o) {
        if (!includeInactive && !o.active_) return true;
        if (!fn(o)) return false;
        for (auto& ch : o.children_)
            if (!walk(*ch)) return false;
        return true;
    };
    for (auto& r : sceneRoots_)
        if (!walk(*r)) return;
    for (auto& r : keptRoots_)
        if (!walk(*r)) return;
}

void Engine::sendOperation(SceneObject& o, const std::string& op) {
    std::vector<Ref<Component>> comps(o.components_.begin(), o.components_.end());
    for (auto& ref : comps) {
        Component* c = ref.get();
        if (!c || !c->type_) continue;
        const OpInfo* info = c->type_->op(op);
        // Components that lack the operation, or whose version takes an argument, are passed over
        // without a log line.
        if (!info || info->arg != OpArg::None) continue;
        guarded(op.c_str(), c, [&] { info->call(c->type_->instanceOf(c), OpArg::none()); });
    }
}

bool Engine::runOperation(Component& c, const std::string& op, const OpArg& arg) {
    const OpInfo* info = c.type_ ? c.type_->op(op) : nullptr;
    if (!info) {
        log_.write("No operation " + op + " on " + c.typeName() + " of " + c.object().path());
        return false;
    }
    guarded(op.c_str(), &c, [&] { info->call(c.type_->instanceOf(&c), arg); });
    // True means that the operation was found and called, also when it threw and guarded() logged
    // it.
    return true;
}

void Engine::setApplicationPaused(bool paused) {
    // Repeated reports of the same state are dropped, so components hear of changes alone.
    if (paused == appPaused_) return;
    appPaused_ = paused;
    std::vector<Ref<Component>> comps;
    collect(comps);
    for (auto& ref : comps)
        if (Component* c = ref.get(); c && c->activeAndEnabled())
            guarded("onApplicationPause", c, [c, paused] { c->onApplicationPause(paused); });
}

// ---- routines and delayed calls ----

void Engine::startRoutine(Component& owner, Routine routine) {
    // From here the frame belongs to this function, so each path has to destroy it or store it in
    // a record.
    Routine::Handle h = routine.release();
    if (!h) return;
    if (!owner.object_ || !owner.object_->activeInTree() || !owner.object_->live()) {
        log_.write("Routine of " + owner.typeName() + " not started: its object is inactive");
        h.destroy();
        return;
    }
    const uint64_t id = nextSeq_++;
    // Set before the first resume, because a waiting routine is queued by the id in its promise.
    h.promise().id = id;
    auto rec = std::make_unique<RoutineRec>();
    rec->handle = h;
    rec->owner = &owner;
    rec->ownerRaw = &owner;
    routines_[id] = std::move(rec);
    // Runs the routine's first part inside this call, up to its first wait.
    resume(id);
}

void Engine::resume(uint64_t id) {
    auto it = routines_.find(id);
    // Killing a routine leaves its queue entries behind. Ids are not used again, so such an entry
    // finds nothing here and does no harm.
    if (it == routines_.end()) return;
    RoutineRec& rec = *it->second;
    if (rec.killed || !rec.owner) {
        rec.handle.destroy();
        routines_.erase(it);
        return;
    }
    rec.running = true;
    rec.handle.resume();
    // Looked up again, since the resumed code may have started or stopped other routines and
    // changed the map.
    it = routines_.find(id);
    if (it == routines_.end()) return;
    RoutineRec& after = *it->second;
    after.running = false;
    if (after.handle.done()) {
        // The error is copied out of the promise before the frame goes, and rethrown inside
        // guarded() to be logged like any other.
        if (auto err = after.handle.promise().error) {
            const Component* c = after.owner.get();
            guarded("routine", c, [err] { std::rethrow_exception(err); });
        }
        after.handle.destroy();
        routines_.erase(it);
    } else if (after.killed) {
        after.handle.destroy();
        routines_.erase(it);
    }
}

void Engine::stopRoutines(Component& owner) { killOwnedBy(&owner, true, false); }
void Engine::cancelCalls(Component& owner) { killOwnedBy(&owner, false, true); }

void Engine::killOwnedBy(const Component* c, bool routines, bool calls) {
    if (routines) {
        for (auto it = routines_.begin(); it != routines_.end();) {
            RoutineRec& rec = *it->second;
            if (rec.ownerRaw != c) {
                ++it;
                continue;
            }
            if (rec.running || rec.killed) {
                // A running frame (this one or one that started the routine now running) is
                // destroyed once it suspends, never under its own feet.
                rec.killed = true;
                ++it;
            } else {
                rec.handle.destroy();
                it = routines_.erase(it);
            }
        }
    }
    if (calls) {
        // Erasing from the queues is not enough: runDue() may hold calls it has already taken out.
        // They carry the old epoch and are skipped, and a repeating call that cancels itself is
        // not queued again.
        const_cast<Component*>(c)->callEpoch_++;
        for (auto* q : {&gameQueue_, &realQueue_})
            for (auto it = q->begin(); it != q->end();)
                if (it->second->routine == 0 && it->second->ownerRaw == c) it = q->erase(it);
                else ++it;
    }
}

void Engine::callAfter(Component& owner, double seconds, double interval, std::function<void()> fn) {
    if (!owner.object_ || !owner.object_->activeInTree() || !owner.object_->live()) return;
    auto s = std::make_unique<Scheduled>();
    s->owner = &owner;
    s->ownerRaw = &owner;
    s->fn = std::move(fn);
    s->epoch = owner.callEpoch_;
    s->frame = frames_;
    // Zero or a negative interval means a single call. Very short ones are raised to half a frame;
    // a repeating call still runs at most once per frame.
    s->interval = interval > 0 ? std::max(interval, kFrameTime * 0.5) : -1;
    s->base = time_ + seconds;
    // Ordered by due time, then by sequence number, so calls due at the same moment run in the
    // order they were made.
    gameQueue_.emplace(std::make_pair(s->base, nextSeq_++), std::move(s));
}

void Engine::scheduleResume(Routine::Handle h, double seconds, bool realtime) {
    auto s = std::make_unique<Scheduled>();
    s->routine = h.promise().id;
    s->realtime = realtime;
    s->frame = frames_;
    // A real-time wait is measured on the clock that ignores the time scale, so it also ends while
    // the game is stopped.
    const double due = (realtime ? realTime_ : time_) + seconds;
    (realtime ? realQueue_ : gameQueue_).emplace(std::make_pair(due, nextSeq_++), std::move(s));
}

void Engine::scheduleNextFrame(Routine::Handle h) {
    const uint64_t id = h.promise().id;
    // runDue() compares this frame number to tell a request made earlier in the same frame from
    // one of the frame before.
    if (auto it = routines_.find(id); it != routines_.end()) it->second->nextFrameAsked = frames_;
    nextFrameQueue_.push_back(id);
}

void Engine::runDue() {
    const uint64_t limit = nextSeq_;  // work scheduled while this runs waits for the next frame
    auto frameRoutines = std::move(nextFrameQueue_);
    nextFrameQueue_.clear();
    for (uint64_t id : frameRoutines) {
        // Asked for during this frame's updates: that is the next frame, not this one.
        if (auto it = routines_.find(id); it != routines_.end() && it->second->nextFrameAsked >= frames_) {
            // A routine that asks during the updates of frame 7 is put back by frame 7's runDue()
            // and resumed in frame 8.
            nextFrameQueue_.push_back(id);
            continue;
        }
        resume(id);
    }

    for (auto* q : {&gameQueue_, &realQueue_}) {
        const double now = (q == &gameQueue_ ? time_ : realTime_) + kEps;
        // Due entries are taken out before the first one runs, because the calls may add to or
        // erase from the queue being walked.
        std::vector<std::unique_ptr<Scheduled>> due;
        for (auto it = q->begin(); it != q->end() && it->first.first <= now;) {
            // The sequence limit holds back work scheduled by the calls made here; the frame
            // number holds back work scheduled earlier in this frame. Even a delay of 0 thus waits
            // for the next frame.
            if (it->first.second < limit && it->second->frame < frames_) {
                due.push_back(std::move(it->second));
                it = q->erase(it);
            } else {
                ++it;
            }
        }
        for (auto& s : due) {
            if (s->routine) {
                resume(s->routine);
                continue;
            }
            Component* c = s->owner.get();
            // The owner may be gone, have cancelled its calls or be inactive because of something
            // that ran earlier in this list.
            if (!c || c->callEpoch_ != s->epoch || !c->object_->activeInTree()) continue;
            guarded("delayed call", c, s->fn);
            // Tested again, as the call may have destroyed its owner or cancelled itself.
            c = s->owner.get();
            if (s->interval > 0 && c && c->callEpoch_ == s->epoch && c->object_->activeInTree()) {
                ++s->runs;
                s->frame = frames_;
                // Counted from the first due time, so that late frames do not add up: base 2.0
                // with interval 0.5 gives 2.5, 3.0 and 3.5, whatever moment each run really took
                // place.
                const double next = s->base + static_cast<double>(s->runs) * s->interval;
                q->emplace(std::make_pair(next, nextSeq_++), std::move(s));
            }
        }
    }
}

}  // namespace bh
