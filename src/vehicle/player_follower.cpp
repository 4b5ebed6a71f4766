/*
 * Each physics step measures the distance to the target and picks one of three outcomes: walk
 * towards it, arrive, or do nothing. The isNear flag is the latch between them: once set it bars
 * the walking branch for the life of the component. moveDirection carries the velocity from step
 * to step, so a fall gathers speed while the figure is off the ground. onStart must run first,
 * because the step uses the mover and animation player it looks up.
 */
#include "vehicle/player_follower.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace bh {

namespace {
// A distance as the log shows it: the shortest text that reads back as the same value ("4", "3.75").
std::string distanceText(float d) {
    char buf[32];
    // to_chars writes no terminating zero, so the string is built from the range up to end.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(d);
}
}  // namespace

void PlayerFollower::onStart() {
    controller = object().getComponent<CharacterMover>();
    player_ = object().getComponent<AnimationPlayer>();
    playClip(Idle, WrapMode::Loop);
}

void PlayerFollower::playClip(const std::shared_ptr<AnimationClip>& clip, WrapMode mode) {
    AnimationPlayer& p = *player_;
    p.clip = clip;
    p.wrapMode = mode;
    p.play();  // the clip already playing goes on
}

void PlayerFollower::onPhysicsStep() {
    const float t = engine().deltaTime();
    Transform& own = transform();
    const Vec3 target = targetPlayer->transform().position();
    const float d = glm::length(target - own.position());
    logLine("Distance: " + distanceText(d));

    // With the default range of 20, a target at 4 is still walked to; only at 3 or less does the
    // branch below mark arrival.
    if (d <= static_cast<float>(followRange) && d > 3 && !isNear) {
        // Turn towards the target about the vertical only; straight above or below gives no heading.
        Vec3 flat = target - own.position();
        flat.y = 0;
        if (glm::length(flat) > 1e-6f) {
            const Quat heading = quatLookRotation(glm::normalize(flat));
            // The turn covers a share of the remaining angle: a step of 0.02 s gives 0.2, and from
            // 0.1 s up the clamp makes it the whole angle.
            own.setRotation(glm::normalize(glm::slerp(own.rotation(), heading, std::clamp(t * 10, 0.0f, 1.0f))));
        }
        logLine("InSide Outer IF");
        CharacterMover& mover = *controller;
        if (mover.isGrounded()) {
            logLine("Inside Inner IF");
            // Rebuilt only on the ground; in the air the last heading and speed carry on while
            // gravity adds to the fall.
            moveDirection = own.transformDirection(Vec3(0, 0, 10)) * maxForwardSpeed;
        }
        moveDirection.y -= gravity * t;
        mover.move(moveDirection * t);
        playClip(Walk, WrapMode::Once);
    } else if (d <= 5) {
        isNear = true;
        playClip(Idle, WrapMode::Once);
    }
}

void PlayerFollower::describe(TypeBuilder<PlayerFollower>& t) {
    t.field("maxForwardSpeed", &PlayerFollower::maxForwardSpeed);
    t.field("gravity", &PlayerFollower::gravity);
    t.field("Idle", &PlayerFollower::Idle);
    t.field("Walk", &PlayerFollower::Walk);
    t.field("targetPlayer", &PlayerFollower::targetPlayer);
    t.field("followRange", &PlayerFollower::followRange);
}

}  // namespace bh
