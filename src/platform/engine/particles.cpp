/*
 * Keeps live particles in a vector ordered oldest first, because spawn appends at the back and
 * makes room at the front. Each update ages and moves them, drops the expired ones, then turns
 * elapsed time into new spawns through the fraction kept in owed_. Bursts and the steady rate both
 * go through spawn. Size and colour are not stored but worked out from a particle's age on
 * request.
 */
#include "platform/engine/particles.h"

#include <algorithm>
#include <cmath>

namespace bh {

void ParticleSystem::spawn() {
    const int cap = std::max(maxParticles, 0);
    if (cap == 0) return;
    if (static_cast<int>(particles_.size()) >= cap) particles_.erase(particles_.begin());
    const Transform& t = transform();
    Particle p;
    const Vec3 jitter(random_.range(-1.0f, 1.0f), random_.range(-1.0f, 1.0f), random_.range(-1.0f, 1.0f));
    p.position = t.position() + jitter * radius;
    p.velocity = t.up() * speed + Vec3(random_.range(-spread, spread), random_.range(-spread, spread),
                                       random_.range(-spread, spread));
    particles_.push_back(p);
}

void ParticleSystem::emit(int count) {
    // Going past the cap would only evict particles of this same burst: with a cap of 200,
    // emit(1000) spawns 200. A negative count spawns none.
    for (int i = 0; i < std::min(count, std::max(maxParticles, 0)); ++i) spawn();
}

void ParticleSystem::clear() {
    particles_.clear();
    owed_ = 0;
}

float ParticleSystem::sizeAt(const Particle& p) const {
    // The floor keeps a zero or negative lifetime from dividing by zero.
    const float life = std::max(lifetime, 1e-3f);
    return startSize + (endSize - startSize) * std::clamp(p.age / life, 0.0f, 1.0f);
}

Color ParticleSystem::colorAt(const Particle& p) const {
    const float life = std::max(lifetime, 1e-3f);
    return mix(startColor, endColor, std::clamp(p.age / life, 0.0f, 1.0f));
}

void ParticleSystem::onUpdate() {
    const float dt = engine().deltaTime();
    if (dt <= 0) return;  // paused: everything stays where it is
    // The power makes the loss independent of frame rate: with drag 0.5, two steps of 0.5 s each
    // keep about 0.707, together 0.5, the same as one step of 1 s.
    const float keep = std::pow(std::clamp(1.0f - drag, 0.0f, 1.0f), dt);
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity = p.velocity * keep + gravity * dt;
        p.position += p.velocity * dt;
    }
    // Runs before spawning, so expired particles free their places before the cap evicts live
    // ones.
    std::erase_if(particles_, [&](const Particle& p) { return p.age >= lifetime; });
    if (emitting && rate > 0) {
        // Capped so that a long frame does not pour out a heap at once.
        owed_ = std::min(owed_ + rate * dt, static_cast<float>(std::max(maxParticles, 0)));
        // The remainder carries over: rate 10 and dt 0.25 owe 2.5, so two spawn now and 0.5 waits
        // for the next update.
        while (owed_ >= 1) {
            spawn();
            owed_ -= 1;
        }
    }
}

void ParticleSystem::onEnable() {
    if (burst > 0) emit(burst);
}

void ParticleSystem::onDisable() { clear(); }

void ParticleSystem::describe(TypeBuilder<ParticleSystem>& t) {
    t.field("emitting", &ParticleSystem::emitting);
    t.field("rate", &ParticleSystem::rate);
    t.field("lifetime", &ParticleSystem::lifetime);
    t.field("speed", &ParticleSystem::speed);
    t.field("spread", &ParticleSystem::spread);
    t.field("radius", &ParticleSystem::radius);
    t.field("gravity", &ParticleSystem::gravity);
    t.field("drag", &ParticleSystem::drag);
    t.field("startSize", &ParticleSystem::startSize);
    t.field("endSize", &ParticleSystem::endSize);
    t.field("startColor", &ParticleSystem::startColor);
    t.field("endColor", &ParticleSystem::endColor);
    t.field("maxParticles", &ParticleSystem::maxParticles);
    t.field("burst", &ParticleSystem::burst);
    t.op("Emit", &ParticleSystem::emit);
    t.op("Clear", &ParticleSystem::clear);
}

}  // namespace bh
