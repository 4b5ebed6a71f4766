// A walking figure that follows a target object until it comes close, then stands idle for good.
#pragma once

#include <memory>

#include "platform/engine.h"

namespace bh {

class PlayerFollower : public Component {
public:
    float maxForwardSpeed = 6;  // factor of the walking velocity: 10 x this, units per second
    float gravity = 20;         // downward acceleration, units per second²
    std::shared_ptr<AnimationClip> Idle;
    std::shared_ptr<AnimationClip> Walk;
    Ref<SceneObject> targetPlayer;
    int followRange = 20;  // largest distance at which following starts

    /// Set once the figure has arrived; never cleared.
    bool arrived() const { return isNear; }
    /// The current velocity, units per second.
    const Vec3& velocity() const { return moveDirection; }

    void onStart() override;
    void onPhysicsStep() override;
    static void describe(TypeBuilder<PlayerFollower>& t);

private:
    void playClip(const std::shared_ptr<AnimationClip>& clip, WrapMode mode);

    Ref<CharacterMover> controller;
    Ref<AnimationPlayer> player_;  // the own object's animation player
    Vec3 moveDirection{0, 0, 0};
    bool isNear = false;
};

}  // namespace bh
