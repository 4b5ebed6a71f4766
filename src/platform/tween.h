// Tweens: a value of a scene object's local transform moved from where it is to a target over a
// duration of game time (nothing moves while the time scale is 0).
//
//     tweens::moveLocal(bucket, Vec3(0, 1.5f, 0), 0.4f).setEase(Ease::InOutQuad)
//         .onComplete([this] { tweens::rotateLocal(door(), Vec3(0, 90, 0), 0.3f); }, this);
//
// The tween layer advances every live tween once per frame, after the components' updates, the
// routines and the after-updates, in creation order. A tween created during a frame gets its first
// advance at the end of that frame; its start values are captured then (after its delay, if any).
// A tween created inside a completion action gets its first advance in the next frame.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// How progress through a run maps to the moved value (0 at the start, 1 at the end).
enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InOutSine, OutBack };

/// What a tween with several runs does at the end of each run.
enum class LoopType {
    Restart,      // the next run starts again from the start value
    Yoyo,         // every second run goes back from the target to the start value
    Incremental,  // every run goes on from where the last one ended, by the same change
};

/// The transform value a tween moves.
enum class TweenKind { Move, MoveY, Rotate, Scale, PunchScale };

struct TweenState;

/// A handle to a tween. Stays safe to use after the tween ended or its engine is gone: it is then
/// inert (not active, its setters and kill do nothing).
class Tween {
public:
    Tween() = default;

    /// Still running: not ended, not killed, and its object not destroyed.
    bool active() const;
    /// The easing of each run (default Ease::OutQuad; punches are not eased).
    Tween& setEase(Ease e);
    /// Game-time seconds before it starts (negative counts as 0); only before it has started.
    Tween& setDelay(float seconds);
    /// Total number of runs (-1 or any negative: forever; 0 counts as 1) and what each next run does.
    Tween& setLoops(int loops, LoopType type = LoopType::Restart);
    /// Runs `action` once when the tween ends by itself after its last run, or is killed with
    /// completion. Never runs when its object was destroyed, nor when `owner` is given and has been
    /// destroyed by then. Errors in the action are logged, not thrown. Replaces an earlier action.
    Tween& onComplete(std::function<void()> action, const Component* owner = nullptr);
    /// Ends the tween. complete=false: the value stays where it is and the action does not run;
    /// complete=true: the value jumps to its end (for a tween without end, the end of the current
    /// run) and the action runs.
    void kill(bool complete = false);

private:
    friend class TweenLayer;
    explicit Tween(std::weak_ptr<TweenState> s) : state_(std::move(s)) {}
    std::weak_ptr<TweenState> state_;
};

/// The engine service that owns and advances the tweens (engine().service<TweenLayer>()).
class TweenLayer : public EngineLayer {
public:
    TweenLayer();
    ~TweenLayer() override;
    TweenLayer(const TweenLayer&) = delete;
    TweenLayer& operator=(const TweenLayer&) = delete;

    /// Starts a tween of `kind` on `o` towards `to` (Euler degrees for Rotate, the strength for
    /// PunchScale, only y used for MoveY) over `seconds` of game time. The bh::tweens functions
    /// below are the usual way in.
    Tween start(SceneObject& o, TweenKind kind, const Vec3& to, float seconds, int vibrations = 10,
                float elasticity = 1);
    /// Kills every live tween of `o`; returns how many.
    int kill(SceneObject& o, bool complete);
    /// How many live tweens `o` has.
    int running(const SceneObject& o) const;

    /// Advances every live tween by the frame's scaled time, in creation order.
    void frameEnd() override;
    const char* layerName() const override { return "tweens"; }

private:
    std::vector<std::shared_ptr<TweenState>> tweens_;  // creation order
};

namespace tweens {
/// Moves the local position to `target` over `seconds` of game time.
Tween moveLocal(SceneObject& o, const Vec3& target, float seconds);
/// Moves only the Y of the local position to `y`.
Tween moveLocalY(SceneObject& o, float y, float seconds);
/// Turns the local rotation the shortest way to the Euler angles `eulerDegrees`; it ends exactly on
/// quatFromEuler(eulerDegrees).
Tween rotateLocal(SceneObject& o, const Vec3& eulerDegrees, float seconds);
/// Scales the local scale to `target`.
Tween scaleLocal(SceneObject& o, const Vec3& target, float seconds);
/// Swings the local scale around its start value: `vibrations` swings over `seconds`, the swings
/// below the start value scaled by `elasticity` (0..1), decaying to end exactly on the start value.
Tween punchScale(SceneObject& o, const Vec3& strength, float seconds, int vibrations = 10, float elasticity = 1);
/// Kills every tween of `o` (with completion when asked); returns how many there were.
int kill(SceneObject& o, bool complete = false);
/// The number of live tweens of `o`.
int running(const SceneObject& o);
}  // namespace tweens

/// Plays one tween on its own object, set up in the scene; "Play", "Restart" and "Kill" can be bound
/// to controls. Every run starts from the local values the object had when the animation first
/// played, so a run cut short does not shift the next one.
class TweenAnimation : public Component {
public:
    TweenKind kind = TweenKind::Move;
    Vec3 to{0, 0, 0};  // target; Euler degrees for Rotate, strength for PunchScale, y for MoveY
    float duration = 1;  // seconds of game time per run
    float delay = 0;     // seconds of game time before the first run
    Ease ease = Ease::OutQuad;
    int loops = 1;  // total runs; -1 forever
    LoopType loopType = LoopType::Restart;
    bool relative = false;  // `to` is added to the start value (not for PunchScale)
    int vibrations = 10;    // PunchScale only
    float elasticity = 1;   // PunchScale only
    bool autoPlay = false;  // play at the component's start

    ~TweenAnimation() override;

    /// Starts a run from the first-played local values, unless one is going.
    void play();
    /// Kills the running tween and plays again from the first-played values.
    void restart();
    /// Stops the running tween where it is, without completion.
    void kill();
    /// Whether a run is going.
    bool playing() const { return run_.tween.active(); }

    void onStart() override;
    void onDestroy() override;
    static void describe(TypeBuilder<TweenAnimation>& t);

private:
    // Per-instance play state; a copy of the component (a prefab instance) starts without any.
    struct RunState {
        Tween tween;
        bool hasOrigin = false;
        Vec3 position{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1, 1, 1};
        RunState() = default;
        RunState(const RunState&) {}
        RunState& operator=(const RunState&) { return *this; }
    };
    RunState run_;
};

/// Registers TweenAnimation and the Ease, LoopType and TweenKind names.
void registerTweenTypes(Registry& r);

}  // namespace bh
