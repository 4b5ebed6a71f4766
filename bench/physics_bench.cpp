// Cost of the physics layer: a yard of 100 loose boxes on a floor. Reports microseconds per step of
// the whole layer (syncing volumes and bodies, the world step, writing poses back, events) and its
// ratio to the world's own step on the same scene.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/engine.h"
#include "platform/physics/physics_world.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// state.range(0): 0 = the yard at rest (bodies asleep), 1 = kept awake by a kick every second.
void PhysicsYardStep(benchmark::State& state) {
    bh::Engine engine(bh::Engine::Options{});
    engine.boot();
    engine.frame();
    std::vector<bh::RigidBody*> boxes = buildYard(engine);
    bh::PhysicsWorld& physics = engine.service<bh::PhysicsWorld>();
    for (int i = 0; i < 250; ++i) physics.physicsStep(bh::Engine::kPhysicsStep);  // settle
    const bool awake = state.range(0) == 1;
    double ours = 0, library = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        if (awake && steps % 50 == 0)
            for (bh::RigidBody* b : boxes) b->setVelocity(bh::Vec3(0, 2, 0.5f));
        // Alternating which goes first keeps either from running on the other's warm caches.
        const bool oursFirst = steps % 2 == 0;
        const auto t0 = Clock::now();
        if (oursFirst) physics.physicsStep(bh::Engine::kPhysicsStep);
        else physics.dynamicsWorld().stepSimulation(btScalar(bh::Engine::kPhysicsStep), 0);
        const auto t1 = Clock::now();
        if (oursFirst) physics.dynamicsWorld().stepSimulation(btScalar(bh::Engine::kPhysicsStep), 0);
        else physics.physicsStep(bh::Engine::kPhysicsStep);
        const auto t2 = Clock::now();
        const double first = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double second = std::chrono::duration<double, std::micro>(t2 - t1).count();
        ours += oursFirst ? first : second;
        library += oursFirst ? second : first;
        ++steps;
    }
    state.counters["us_per_step"] = ours / double(steps);
    state.counters["library_us_per_step"] = library / double(steps);
    int active = 0;
    for (int i = 0; i < physics.dynamicsWorld().getNumCollisionObjects(); ++i)
        active += physics.dynamicsWorld().getCollisionObjectArray()[i]->isActive();
    state.counters["active_objects"] = active;
    state.counters["ratio"] = library > 0 ? ours / library : 0;
}
BENCHMARK(PhysicsYardStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
