// Times our physics step against the world's own step on the same scene, alternating which runs
// first so that neither runs on the other's warm caches, and reports both and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine.h"
#include "platform/physics/physics_world.h"

namespace bhbench {

/// Runs the benchmark loop: `ourStep` is one step of our layer; every 50 steps, when `kick` is set,
/// it runs first (to keep bodies awake). Sets the counters us_per_step, library_us_per_step, ratio.
inline void measureStepRatio(benchmark::State& state, bh::PhysicsWorld& physics, const std::function<void()>& ourStep,
                             const std::function<void()>& kick = {}) {
    using Clock = std::chrono::steady_clock;
    const auto libraryStep = [&] { physics.dynamicsWorld().stepSimulation(btScalar(bh::Engine::kPhysicsStep), 0); };
    double ours = 0, library = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        if (kick && steps % 50 == 0) kick();
        const bool oursFirst = steps % 2 == 0;
        const auto t0 = Clock::now();
        if (oursFirst) ourStep();
        else libraryStep();
        const auto t1 = Clock::now();
        if (oursFirst) libraryStep();
        else ourStep();
        const auto t2 = Clock::now();
        const double first = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double second = std::chrono::duration<double, std::micro>(t2 - t1).count();
        ours += oursFirst ? first : second;
        library += oursFirst ? second : first;
        ++steps;
    }
    state.counters["us_per_step"] = ours / double(steps);
    state.counters["library_us_per_step"] = library / double(steps);
    state.counters["ratio"] = library > 0 ? ours / library : 0;
}

/// Gives every body the same upward kick.
inline void kickAll(const std::vector<bh::RigidBody*>& bodies) {
    for (bh::RigidBody* b : bodies) b->setVelocity(bh::Vec3(0, 2, 0.5f));
}

}  // namespace bhbench
