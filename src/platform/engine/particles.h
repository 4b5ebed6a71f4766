// Small effects made of many short-lived sprites: smoke, dust, sparkles, splashes. Simulated in
// game time on the main thread (a paused game freezes them), drawn by the window build as soft
// round sprites facing the camera. Headless they are plain data.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"

namespace bh {

/// Emits particles from its object's origin, along the object's up (+Y): `rate` a second while
/// `emitting`, `burst` at once whenever it becomes active, or `emit(n)` on call. Each lives
/// `lifetime` seconds, moves in world space with its start velocity, `gravity` and `drag`, and
/// grows from `startSize` to `endSize` while its colour fades from `startColor` to `endColor`.
/// It has its own random numbers, so effects leave the game's sequence alone.
class ParticleSystem : public Component {
public:
    bool emitting = true;
    float rate = 10;          // particles per second while emitting
    float lifetime = 1.5f;    // seconds
    float speed = 1;          // m/s along the object's up
    float spread = 0.3f;      // m/s of random velocity on each axis
    float radius = 0;         // metres: particles start anywhere within this of the origin
    Vec3 gravity{0, 0, 0};    // m/s², world axes (smoke rises: positive Y)
    float drag = 0;           // share of the velocity lost per second (0..1)
    float startSize = 0.3f;   // metres across
    float endSize = 1;
    Color startColor{1, 1, 1, 0.6f};
    Color endColor{1, 1, 1, 0};
    int maxParticles = 200;   // the oldest make way for new ones beyond this
    int burst = 0;            // particles emitted at once each time it becomes active (a pickup)

    struct Particle {
        Vec3 position{0};
        Vec3 velocity{0};
        float age = 0;
    };

    /// Emits `count` particles now (a burst: a splash, a pickup).
    void emit(int count);
    /// Drops every live particle.
    void clear();
    const std::vector<Particle>& particles() const { return particles_; }
    /// A particle's size (metres) and colour at its age.
    float sizeAt(const Particle& p) const;
    Color colorAt(const Particle& p) const;

    void onEnable() override;
    void onUpdate() override;
    void onDisable() override;
    static void describe(TypeBuilder<ParticleSystem>& t);

private:
    void spawn();
    std::vector<Particle> particles_;
    float owed_ = 0;  // particles due but not yet emitted (a fraction of one)
    Random random_{7};
};

}  // namespace bh
