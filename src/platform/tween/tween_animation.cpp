/*
 * Plays one tween on the object's own transform, in the channel picked by `kind`, and registers
 * the component with its fields, operations and enumerations. play() records the local pose on its
 * first run, puts the animated channel back to it and starts a tween on the engine's TweenLayer.
 * The handle kept in `run_` is what kill() and the destructor stop. restart() has to kill before
 * it plays, because play() returns at once while a tween is active.
 */
#include <string>

#include "platform/tween.h"

namespace bh {

TweenAnimation::~TweenAnimation() {
    // Also covers a component removed before it was ever created (no onDestroy then).
    run_.tween.kill();
}

void TweenAnimation::play() {
    if (run_.tween.active()) return;
    Transform& t = transform();
    // Recorded once, so relative targets do not add up over repeated plays: with position.x 2 and
    // to.x 3, each play runs from 2 to 5, even when the last one ended at 5.
    if (!run_.hasOrigin) {
        run_.hasOrigin = true;
        run_.position = t.localPosition();
        run_.rotation = t.localRotation();
        run_.scale = t.localScale();
    }
    // Back to the first-played value of the channel this animation moves, then tween from there.
    Tween tw;
    TweenLayer& layer = engine().service<TweenLayer>();
    switch (kind) {
        case TweenKind::Move:
            t.setLocalPosition(run_.position);
            tw = layer.start(object(), kind, relative ? run_.position + to : to, duration);
            break;
        case TweenKind::MoveY: {
            // Only y goes back to its origin; x and z keep whatever other code has given them
            // since the first play.
            Vec3 p = t.localPosition();
            p.y = run_.position.y;
            t.setLocalPosition(p);
            tw = layer.start(object(), kind, Vec3(0, relative ? run_.position.y + to.y : to.y, 0), duration);
            break;
        }
        case TweenKind::Rotate:
            t.setLocalRotation(run_.rotation);
            tw = layer.start(object(), kind, relative ? eulerFromQuat(run_.rotation) + to : to, duration);
            break;
        case TweenKind::Scale:
            t.setLocalScale(run_.scale);
            tw = layer.start(object(), kind, relative ? run_.scale + to : to, duration);
            break;
        case TweenKind::PunchScale:
            t.setLocalScale(run_.scale);
            // `relative` has no effect here: `to` is handed over as it stands.
            tw = layer.start(object(), kind, to, duration, vibrations, elasticity);
            break;
        default:
            logLine("TweenAnimation on " + object().path() + ": unknown kind " +
                    std::to_string(static_cast<int>(kind)) + ", nothing played");
            // Leaves before the assignment below, so `run_.tween` keeps its earlier handle.
            return;
    }
    run_.tween = tw.setEase(ease).setDelay(delay).setLoops(loops, loopType);
}

void TweenAnimation::restart() {
    kill();
    play();
}

// The recorded origin survives, so a later play() still starts from the first pose and not from
// where the tween was stopped.
void TweenAnimation::kill() {
    run_.tween.kill();
    run_.tween = Tween();
}

void TweenAnimation::onStart() {
    if (autoPlay) play();
}

void TweenAnimation::onDestroy() { kill(); }

void TweenAnimation::describe(TypeBuilder<TweenAnimation>& t) {
    t.field("kind", &TweenAnimation::kind);
    t.field("to", &TweenAnimation::to);
    t.allowMany();
    t.field("duration", &TweenAnimation::duration).range(0, 3600);
    t.field("delay", &TweenAnimation::delay).range(0, 3600);
    t.field("ease", &TweenAnimation::ease);
    t.field("loops", &TweenAnimation::loops);
    t.field("loopType", &TweenAnimation::loopType);
    t.field("relative", &TweenAnimation::relative);
    t.field("vibrations", &TweenAnimation::vibrations);
    t.field("elasticity", &TweenAnimation::elasticity);
    t.field("autoPlay", &TweenAnimation::autoPlay);
    t.op("Play", &TweenAnimation::play);
    t.op("Restart", &TweenAnimation::restart);
    t.op("Kill", &TweenAnimation::kill);
}

void registerTweenTypes(Registry& r) {
    r.enumeration<Ease>({{"Linear", 0},
                         {"InQuad", 1},
                         {"OutQuad", 2},
                         {"InOutQuad", 3},
                         {"InCubic", 4},
                         {"OutCubic", 5},
                         {"InOutCubic", 6},
                         {"InOutSine", 7},
                         {"OutBack", 8}});
    r.enumeration<LoopType>({{"Restart", 0}, {"Yoyo", 1}, {"Incremental", 2}});
    r.enumeration<TweenKind>({{"Move", 0}, {"MoveY", 1}, {"Rotate", 2}, {"Scale", 3}, {"PunchScale", 4}});
    r.component<TweenAnimation>("TweenAnimation");
}

}  // namespace bh
