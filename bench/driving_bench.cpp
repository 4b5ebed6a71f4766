// Cost of driving: the test yard with the tractor, its two trucks and 100 loose crates.
// - DrivingYardStep: microseconds per physics step of our layer (the vehicle controllers and the
//   physics layer: syncing, the world step, writing poses back, events) and its ratio to the
//   world's own step on the same scene, with the tractor driving a circle. Arg 0: the crates at
//   rest; 1: kept awake by a kick every second.
// - DrivingScripted60s: one minute of game time, headless, the tractor driven and operated by a
//   fixed script: wall time, and the process's peak resident memory afterwards.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics/physics_world.h"
#include "platform/vehicle_physics.h"
#include "step_ratio.h"

namespace {

using Clock = std::chrono::steady_clock;

void startYard(bh::Engine& engine) {
    engine.boot();
    engine.frame();
    engine.loadSceneNow("TestYard");
}

// 100 crates in a grid beside the yard's scenery, away from the tractor's circle.
std::vector<bh::RigidBody*> addCrates(bh::Engine& engine) {
    std::vector<bh::RigidBody*> crates;
    for (int i = 0; i < 100; ++i) {
        bh::SceneObject& o = engine.createObject("BenchCrate" + std::to_string(i));
        o.transform().setPosition(bh::Vec3(25 + float(i % 10) * 2.0f, 0.4f + float(i % 3) * 0.2f, -10 + float(i / 10) * 2.0f));
        o.transform().setEuler(bh::Vec3(0, float(i) * 17, 0));
        o.addComponent<bh::BoxVolume>()->size = bh::Vec3(0.8f);
        auto* b = o.addComponent<bh::RigidBody>();
        b->mass = 120;
        crates.push_back(b);
    }
    return crates;
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void DrivingYardStep(benchmark::State& state) {
    bh::Engine engine(bh::Engine::Options{});
    startYard(engine);
    std::vector<bh::RigidBody*> crates = addCrates(engine);
    std::vector<bh::VehicleController*> controllers = engine.findComponents<bh::VehicleController>();
    bh::PhysicsWorld& physics = engine.service<bh::PhysicsWorld>();
    engine.input().setAxis("Vertical", 1);
    engine.input().setAxis("Horizontal", 0.6f);
    for (int i = 0; i < 120; ++i) engine.frame();  // the controllers start, the crates settle
    const bool awake = state.range(0) == 1;
    // The controllers run here outside the engine's physics step (their easing sees the frame
    // time, which does not matter for the cost).
    const auto ourStep = [&] {
        for (bh::VehicleController* c : controllers) c->onPhysicsStep();
        physics.physicsStep(bh::Engine::kPhysicsStep);
    };
    bhbench::measureStepRatio(state, physics, ourStep,
                              awake ? std::function<void()>([&] { bhbench::kickAll(crates); }) : std::function<void()>());
    state.counters["bodies"] = double(physics.dynamicsWorld().getNumCollisionObjects());
}
BENCHMARK(DrivingYardStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void DrivingScripted60s(benchmark::State& state) {
    for (auto _ : state) {
        bh::Engine engine(bh::Engine::Options{});
        startYard(engine);
        addCrates(engine);
        bh::Input& in = engine.input();
        // Every 5 s the next step of the script: drive, turn, work the arms, brake.
        const char* axes[] = {"upperArm", "Lifter", "LowerArm", "Hand"};
        const auto t0 = Clock::now();
        for (int f = 0; f < 60 * 60; ++f) {
            if (f % 300 == 0) {
                const int step = f / 300;
                in.setAxis("Vertical", step % 4 == 3 ? -1.0f : 1.0f);
                in.setAxis("Horizontal", step % 3 == 0 ? 0.0f : (step % 2 ? 1.0f : -0.5f));
                in.setAxis(axes[step % 4], step % 2 ? 1.0f : -1.0f);
                in.setAxis(axes[(step + 3) % 4], 0);
                in.setKey(bh::KeyCode::LeftShift, step % 6 == 5);
            }
            engine.frame();
        }
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["wall_s"] = wall;
        state.counters["realtime_factor"] = 60.0 / wall;
        state.counters["frames"] = double(engine.frameCount());
    }
    state.counters["peak_rss_mb"] = double(peakRssKb()) / 1024.0;
}
BENCHMARK(DrivingScripted60s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
