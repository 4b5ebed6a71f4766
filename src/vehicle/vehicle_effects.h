// Effects of the vehicle and the scene: exhaust smoke with the throttle, dust when braking hard,
// splashes where it drives through water, and the ripples moving on water. None changes the game.
#pragma once

#include "platform/engine.h"
#include "platform/vehicle_physics.h"

namespace bh {

/// On the exhaust's ParticleSystem below a VehicleController: a thin light puff at idle, thicker,
/// darker and faster smoke as the throttle opens.
class ExhaustSmoke : public Component {
public:
    float idleRate = 6;    // particles per second with the throttle closed
    float fullRate = 30;   // at full throttle
    float idleSpeed = 0.8f;  // m/s up the pipe
    float fullSpeed = 2.2f;
    Color idleColor{0.75f, 0.75f, 0.75f, 0.35f};
    Color fullColor{0.25f, 0.25f, 0.26f, 0.6f};

    void onUpdate() override;
    static void describe(TypeBuilder<ExhaustSmoke>& t);
};

/// On a ParticleSystem by a wheel, below a VehicleController: dust is thrown up while the brake
/// holds the wheels faster than `minSpeed`, or the wheels pull away hard, on dirt and grass but not
/// where the wheel stands on a plane tagged `pavedTag` (roads, concrete pads).
class BrakeDust : public Component {
public:
    float minSpeed = 1.5f;  // m/s
    float rate = 40;        // particles per second at full effect
    std::string pavedTag = "Paved";

    void onUpdate() override;
    static void describe(TypeBuilder<BrakeDust>& t);

private:
    // Whether the ground under the wheel was paved when last looked at, and the game time of that
    // look: a wheel moves well under a metre between looks, so the scene is not walked every frame.
    bool paved_ = false;
    double pavedAt_ = -1;
};

/// On a water plane (a MeshRenderer plane scaled to the water's size): while the vehicle drives
/// across it faster than `minSpeed`, the `splash` ParticleSystem follows the vehicle on the water
/// surface and sprays with its speed.
class WaterSplash : public Component {
public:
    Ref<SceneObject> splash;
    float minSpeed = 0.8f;  // m/s
    float ratePerSpeed = 12;  // particles per second per m/s

    void onUpdate() override;
    static void describe(TypeBuilder<WaterSplash>& t);
};

/// Moves its shape's texture across it at a steady rate in game time (the ripples of water), so a
/// paused game holds it still. The offset follows the game clock, so shapes that share a material
/// and a rate move it together without speeding it up.
class TextureScroll : public Component {
public:
    Vec2 speed{0.02f, 0.012f};  // texture repeats per second, along u and v

    void onUpdate() override;
    static void describe(TypeBuilder<TextureScroll>& t);
};

}  // namespace bh
