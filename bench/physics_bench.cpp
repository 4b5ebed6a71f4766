// Cost of the physics layer: a yard of 100 loose boxes on a floor. Reports microseconds per step of
// the whole layer (syncing volumes and bodies, the world step, writing poses back, events) and its
// ratio to the world's own step on the same scene.
#include <benchmark/benchmark.h>

#include <functional>

#include "platform/engine.h"
#include "platform/physics/physics_world.h"
#include "step_ratio.h"

namespace {

std::vector<bh::RigidBody*> buildYard(bh::Engine& engine) {
    bh::SceneObject& floor = engine.createObject("Floor");
    floor.transform().setPosition(bh::Vec3(0, -0.5f, 0));
    floor.addComponent<bh::BoxVolume>()->size = bh::Vec3(60, 1, 60);
    std::vector<bh::RigidBody*> boxes;
    for (int i = 0; i < 100; ++i) {
        bh::SceneObject& o = engine.createObject("Box" + std::to_string(i));
        o.transform().setPosition(bh::Vec3(float(i % 10) * 2.5f - 12, 0.5f + float(i % 3) * 0.3f, float(i / 10) * 2.5f - 12));
        o.transform().setEuler(bh::Vec3(0, float(i) * 17, 0));
        o.addComponent<bh::BoxVolume>();
        boxes.push_back(o.addComponent<bh::RigidBody>());
    }
    return boxes;
}

// state.range(0): 0 = the yard at rest (bodies asleep), 1 = kept awake by a kick every second,
// 2 = at rest while an object without physics (as a camera) moves before every step.
void PhysicsYardStep(benchmark::State& state) {
    bh::Engine engine(bh::Engine::Options{});
    engine.boot();
    engine.frame();
    std::vector<bh::RigidBody*> boxes = buildYard(engine);
    bh::SceneObject& watcher = engine.createObject("Watcher");
    bh::PhysicsWorld& physics = engine.service<bh::PhysicsWorld>();
    for (int i = 0; i < 250; ++i) physics.physicsStep(bh::Engine::kPhysicsStep);  // settle
    const bool awake = state.range(0) == 1;
    const bool watched = state.range(0) == 2;
    float t = 0;
    bhbench::measureStepRatio(
        state, physics,
        [&] {
            if (watched) watcher.transform().setPosition(bh::Vec3(t += 0.01f, 5, -10));
            physics.physicsStep(bh::Engine::kPhysicsStep);
        },
        awake ? std::function<void()>([&] { bhbench::kickAll(boxes); }) : std::function<void()>());
    int active = 0;
    for (int i = 0; i < physics.dynamicsWorld().getNumCollisionObjects(); ++i)
        active += physics.dynamicsWorld().getCollisionObjectArray()[i]->isActive();
    state.counters["active_objects"] = active;
}
BENCHMARK(PhysicsYardStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
