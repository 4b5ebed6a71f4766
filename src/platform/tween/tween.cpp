#include "platform/tween.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEps = 1e-6;  // a run this close to its end counts as ended (frame times are floats)

double easeAt(Ease e, double t) {
    switch (e) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: return t < 0.5 ? 2 * t * t : 1 - std::pow(2 - 2 * t, 2) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3);
        case Ease::InOutCubic: return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2;
        case Ease::InOutSine: return (1 - std::cos(kPi * t)) / 2;
        case Ease::OutBack: {
            // Overshoots the target by about 10% and settles back.
            constexpr double c1 = 1.70158, c3 = c1 + 1;
            return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
        }
    }
    return t;  // an out-of-range value from content moves linearly
}

// A NaN or negative time is no time.
float nonNegative(float s) { return s > 0 ? s : 0; }

// An object that is destroyed or about to be (itself or an ancestor) at the end of this frame.
bool doomed(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p->destroyRequested()) return true;
    return false;
}

}  // namespace

struct TweenState {
    Ref<SceneObject> target;
    TweenKind kind = TweenKind::Move;
    Vec3 to{0, 0, 0};
    Quat toRotation{1, 0, 0, 0};
    int vibrations = 10;
    float elasticity = 1;
    double duration = 0;
    double delayLeft = 0;
    Ease ease = Ease::OutQuad;
    int loops = 1;  // negative: forever
    LoopType loopType = LoopType::Restart;

    bool started = false;  // start values captured
    bool ended = false;
    double elapsed = 0;     // seconds into the current run
    int64_t runsDone = 0;   // finished runs
    Vec3 from{0, 0, 0};     // start position, scale or (MoveY) y in from.y
    Quat fromRotation{1, 0, 0, 0};
    Vec3 turnAxis{0, 1, 0};  // Rotate: the shortest turn from the start to the target
    double turnAngle = 0;    // radians

    std::function<void()> action;
    Ref<const Component> owner;
    bool hasOwner = false;

    bool live() const { return !ended && target && !doomed(*target); }
    bool forever() const { return loops < 0; }

    void capture() {
        started = true;
        const Transform& t = target->transform();
        switch (kind) {
            case TweenKind::Move:
            case TweenKind::MoveY: from = t.localPosition(); break;
            case TweenKind::Scale:
            case TweenKind::PunchScale: from = t.localScale(); break;
            case TweenKind::Rotate: {
                fromRotation = t.localRotation();
                // q and -q are the same rotation; take the one that makes the turn short.
                Quat goal = toRotation;
                if (glm::dot(fromRotation, goal) < 0) goal = -goal;
                const Quat d = glm::normalize(glm::conjugate(fromRotation) * goal);
                const Vec3 v(d.x, d.y, d.z);
                const float len = glm::length(v);
                turnAngle = 2 * std::atan2(static_cast<double>(len), static_cast<double>(d.w));
                turnAxis = len > 1e-9f ? v / len : Vec3(0, 1, 0);
                break;
            }
        }
    }

    // Writes the value `at` of the way from start (0) to target (1); Incremental runs go past 1.
    // The two ends are written exactly.
    void write(double at) {
        Transform& t = target->transform();
        const auto lerp = [&](const Vec3& a, const Vec3& b) {
            if (at == 0) return a;
            if (at == 1) return b;
            return a + (b - a) * static_cast<float>(at);
        };
        switch (kind) {
            case TweenKind::Move: t.setLocalPosition(lerp(from, to)); break;
            case TweenKind::MoveY: {
                Vec3 p = t.localPosition();
                p.y = lerp(from, to).y;
                t.setLocalPosition(p);
                break;
            }
            case TweenKind::Scale: t.setLocalScale(lerp(from, to)); break;
            case TweenKind::Rotate:
                if (at == 0) t.setLocalRotation(fromRotation);
                else if (at == 1) t.setLocalRotation(toRotation);
                else t.setLocalRotation(fromRotation * glm::angleAxis(static_cast<float>(turnAngle * at), turnAxis));
                break;
            case TweenKind::PunchScale: break;  // see punch()
        }
    }

    // Punch offset at `p` (0..1 of the run): `vibrations` half-waves under a linear decay.
    void punch(double p) {
        double wave = std::sin(kPi * vibrations * p);
        if (wave < 0) wave *= elasticity;
        const Vec3 value = p >= 1 ? from : from + to * static_cast<float>((1 - p) * wave);
        target->transform().setLocalScale(value);
    }

    // The value of run `run` at progress `p` (0..1).
    void apply(int64_t run, double p) {
        const bool back = loopType == LoopType::Yoyo && run % 2 == 1;
        if (back) p = 1 - p;
        if (kind == TweenKind::PunchScale) {
            punch(p);
            return;
        }
        const double base = loopType == LoopType::Incremental ? static_cast<double>(run) : 0;
        const double e = p <= 0 ? 0 : p >= 1 ? 1 : easeAt(ease, p);
        write(base + e);
    }

    // The run that ends the tween: the last one, or for an endless tween the current one.
    int64_t lastRun() const { return forever() ? runsDone : loops - 1; }

    void runAction() {
        if (!action) return;
        auto fn = std::move(action);
        action = nullptr;
        if (hasOwner && (!owner || doomed(owner->object()))) return;
        engine().guarded("tween completion", owner.get(), fn);
    }

    // Jumps to the end value and runs the completion.
    void complete() {
        ended = true;
        apply(lastRun(), 1);
        runAction();
    }

    void drop() {
        ended = true;
        action = nullptr;  // frees what it captured
    }

    void advance(double dt) {
        if (!live()) {
            drop();  // its object is gone: quietly, without completion
            return;
        }
        if (delayLeft > 0) {
            delayLeft -= dt;
            if (delayLeft > 0) return;
            dt = -delayLeft;  // what is left of the frame goes into the first run
            delayLeft = 0;
        }
        if (!started) capture();
        elapsed += dt;
        // A run of 0 s ends at every update; longer runs end when their time is up.
        int64_t ends = duration <= 0 ? 1 : static_cast<int64_t>(std::floor((elapsed + kEps) / duration));
        if (ends > 0) {
            if (!forever() && runsDone + ends >= loops) {
                runsDone = loops - 1;
                complete();
                return;
            }
            runsDone += ends;
            if (duration <= 0) {
                apply(runsDone - 1, 1);
                elapsed = 0;
                return;
            }
            elapsed = std::max(0.0, elapsed - static_cast<double>(ends) * duration);
        }
        apply(runsDone, duration <= 0 ? 1 : elapsed / duration);
    }
};

// ---- handle ----

bool Tween::active() const {
    auto s = state_.lock();
    return s && s->live();
}

Tween& Tween::setEase(Ease e) {
    if (auto s = state_.lock()) s->ease = e;
    return *this;
}

Tween& Tween::setDelay(float seconds) {
    if (auto s = state_.lock(); s && !s->started) s->delayLeft = nonNegative(seconds);
    return *this;
}

Tween& Tween::setLoops(int loops, LoopType type) {
    if (auto s = state_.lock()) {
        s->loops = loops < 0 ? -1 : std::max(loops, 1);
        s->loopType = type;
    }
    return *this;
}

Tween& Tween::onComplete(std::function<void()> action, const Component* owner) {
    if (auto s = state_.lock(); s && !s->ended) {
        s->action = std::move(action);
        s->owner = owner;
        s->hasOwner = owner != nullptr;
    }
    return *this;
}

void Tween::kill(bool complete) {
    auto s = state_.lock();
    if (!s || s->ended) return;
    if (!complete || !s->live()) {
        s->drop();
        return;
    }
    if (!s->started) s->capture();
    s->complete();
}

// ---- layer ----

TweenLayer::TweenLayer() { engine().addLayer(this); }

TweenLayer::~TweenLayer() {
    if (Engine::exists()) engine().removeLayer(this);
}

Tween TweenLayer::start(SceneObject& o, TweenKind kind, const Vec3& to, float seconds, int vibrations,
                        float elasticity) {
    auto s = std::make_shared<TweenState>();
    s->target = &o;
    s->kind = kind;
    s->to = to;
    if (kind == TweenKind::Rotate) s->toRotation = quatFromEuler(to);
    s->duration = nonNegative(seconds);
    s->vibrations = std::max(vibrations, 1);
    s->elasticity = std::isfinite(elasticity) ? std::clamp(elasticity, 0.0f, 1.0f) : 1.0f;
    tweens_.push_back(s);
    return Tween(s);
}

void TweenLayer::frameEnd() {
    const double dt = engine().deltaTime();
    // Tweens created by completion actions during this pass wait for the next frame.
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<TweenState> s = tweens_[i];  // the list may grow while this one runs
        if (!s->ended) s->advance(dt);
    }
    std::erase_if(tweens_, [](const std::shared_ptr<TweenState>& s) { return s->ended; });
}

int TweenLayer::kill(SceneObject& o, bool complete) {
    std::vector<std::shared_ptr<TweenState>> mine;
    for (auto& s : tweens_)
        if (s->live() && s->target.get() == &o) mine.push_back(s);
    int killed = 0;
    for (auto& s : mine) {
        if (!s->live()) continue;  // an earlier completion may have ended it
        Tween(s).kill(complete);
        ++killed;
    }
    return killed;
}

int TweenLayer::running(const SceneObject& o) const {
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [&](const std::shared_ptr<TweenState>& s) {
        return s->live() && s->target.get() == &o;
    }));
}

// ---- functions ----

namespace tweens {

namespace {
TweenLayer& layer() { return engine().service<TweenLayer>(); }
}  // namespace

Tween moveLocal(SceneObject& o, const Vec3& target, float seconds) {
    return layer().start(o, TweenKind::Move, target, seconds);
}

Tween moveLocalY(SceneObject& o, float y, float seconds) {
    return layer().start(o, TweenKind::MoveY, Vec3(0, y, 0), seconds);
}

Tween rotateLocal(SceneObject& o, const Vec3& eulerDegrees, float seconds) {
    return layer().start(o, TweenKind::Rotate, eulerDegrees, seconds);
}

Tween scaleLocal(SceneObject& o, const Vec3& target, float seconds) {
    return layer().start(o, TweenKind::Scale, target, seconds);
}

Tween punchScale(SceneObject& o, const Vec3& strength, float seconds, int vibrations, float elasticity) {
    return layer().start(o, TweenKind::PunchScale, strength, seconds, vibrations, elasticity);
}

int kill(SceneObject& o, bool complete) { return layer().kill(o, complete); }

int running(const SceneObject& o) { return layer().running(o); }

}  // namespace tweens

}  // namespace bh
