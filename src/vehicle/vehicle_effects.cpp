/*
 * Four independent components that derive their look afresh each frame. The smoke, dust and splash
 * read the vehicle's throttle, speed or position and write it into a ParticleSystem, while the
 * scroll sets a texture offset from the game clock. Only the dust keeps state between frames, to
 * limit how often it searches for paved planes.
 */
#include "vehicle/vehicle_effects.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

// Whether `at` lies over the plane shape of `plane` (a unit square before its scale), at any height.
bool overPlane(const Transform& plane, const Vec3& at) {
    // The inverse matrix undoes the plane's position, rotation and scale, so one half-unit test
    // fits any size: a plane scaled to 10 along x reaches 5 units either side of its centre.
    const Vec3 local = Vec3(glm::inverse(plane.localToWorld()) * Vec4(at, 1));
    return std::abs(local.x) <= 0.5f && std::abs(local.z) <= 0.5f;
}

}  // namespace

// ---- ExhaustSmoke ----

void ExhaustSmoke::onUpdate() {
    auto* ps = object().getComponent<ParticleSystem>();
    auto* vc = object().findComponentAbove<VehicleController>();
    if (!ps || !vc) return;
    // Reverse smokes like forward: a throttle of -0.5 gives t = 0.5 and, with the default values,
    // a rate of 18 at 1.5 m/s.
    const float t = std::clamp(std::abs(vc->throttle()), 0.0f, 1.0f);
    ps->rate = idleRate + (fullRate - idleRate) * t;
    ps->speed = idleSpeed + (fullSpeed - idleSpeed) * t;
    ps->startColor = mix(idleColor, fullColor, t);
    // Same colour with zero alpha, so a puff fades out without changing its tint.
    ps->endColor = {ps->startColor.r, ps->startColor.g, ps->startColor.b, 0};
}

void ExhaustSmoke::describe(TypeBuilder<ExhaustSmoke>& t) {
    t.field("idleRate", &ExhaustSmoke::idleRate);
    t.field("fullRate", &ExhaustSmoke::fullRate);
    t.field("idleSpeed", &ExhaustSmoke::idleSpeed);
    t.field("fullSpeed", &ExhaustSmoke::fullSpeed);
    t.field("idleColor", &ExhaustSmoke::idleColor);
    t.field("fullColor", &ExhaustSmoke::fullColor);
}

// ---- BrakeDust ----

constexpr double kPavedLookEvery = 0.1;  // seconds of game time between looks at the ground

void BrakeDust::onUpdate() {
    auto* ps = object().getComponent<ParticleSystem>();
    auto* vc = object().findComponentAbove<VehicleController>();
    if (!ps || !vc) return;
    const float speed = std::abs(vc->forwardSpeed());
    const bool braking = vc->braking() && speed > minSpeed;
    // Both the throttle and the throttle input must be high, in either direction, so dust stops
    // once the input is let go even if the throttle is still up.
    const bool pulling = std::abs(vc->throttle()) > 0.9f && speed < minSpeed && std::abs(vc->throttleInput) > 0.5f;
    const bool dusty = braking || pulling;
    if (!dusty) {
        pavedAt_ = -1;  // the next brake looks at the ground at once
    } else if (pavedAt_ < 0 || engine().time() - pavedAt_ >= kPavedLookEvery) {
        pavedAt_ = engine().time();
        paved_ = false;
        const Vec3 at = transform().position();
        if (!pavedTag.empty())
            for (SceneObject* o : engine().findAllTagged(pavedTag)) paved_ = paved_ || overPlane(o->transform(), at);
    }
    ps->emitting = dusty && !paved_;
    // With the defaults, braking at 2.25 m/s gives 30 particles per second and the full 40 from 3
    // m/s; pulling away stays at half.
    ps->rate = rate * (braking ? std::min(speed / (2 * minSpeed), 1.0f) : 0.5f);
}

void BrakeDust::describe(TypeBuilder<BrakeDust>& t) {
    t.field("minSpeed", &BrakeDust::minSpeed);
    t.field("rate", &BrakeDust::rate);
    t.field("pavedTag", &BrakeDust::pavedTag);
}

// ---- WaterSplash ----

void WaterSplash::onUpdate() {
    if (!splash) return;
    auto* ps = splash->getComponent<ParticleSystem>();
    if (!ps) return;
    // Switched off first, so each early return below leaves the spray stopped.
    ps->emitting = false;
    auto* vc = engine().findComponent<VehicleController>();
    if (!vc) return;
    const Vec3 at = vc->transform().position();
    if (!overPlane(transform(), at)) return;
    const float speed = std::abs(vc->forwardSpeed());
    if (speed < minSpeed) return;
    splash->transform().setPosition({at.x, transform().position().y + 0.05f, at.z});
    ps->emitting = true;
    ps->rate = ratePerSpeed * speed;
}

void WaterSplash::describe(TypeBuilder<WaterSplash>& t) {
    t.field("splash", &WaterSplash::splash);
    t.field("minSpeed", &WaterSplash::minSpeed);
    t.field("ratePerSpeed", &WaterSplash::ratePerSpeed);
}

// ---- TextureScroll ----

void TextureScroll::onUpdate() {
    MeshRenderer* shape = object().getComponent<MeshRenderer>();
    if (!shape || !shape->material) return;
    // The remainder is taken in double before narrowing to float, so the scroll stays smooth
    // however long the game runs: at 0.02 repeats per second, 60 s gives 1.2, stored as 0.2.
    const double t = engine().time();
    shape->material->setTextureOffset("_MainTex", Vec2(static_cast<float>(std::fmod(speed.x * t, 1.0)),
                                                       static_cast<float>(std::fmod(speed.y * t, 1.0))));
}

void TextureScroll::describe(TypeBuilder<TextureScroll>& t) { t.field("speed", &TextureScroll::speed); }

}  // namespace bh
