// Cost of the level scene headless: loading it, and one frame of it.
#include <benchmark/benchmark.h>

#include "platform/engine.h"

namespace {

bh::Engine::Options options() {
    bh::Engine::Options o;  // no data folder: the store stays in memory
    return o;
}

void GamePlayLoad(benchmark::State& state) {
    bh::Engine engine(options());
    engine.boot();
    engine.frame();
    for (auto _ : state) {
        engine.loadSceneNow("GamePlay");
        state.PauseTiming();
        engine.frame();  // starts and one frame, outside the measured load
        state.ResumeTiming();
    }
}
BENCHMARK(GamePlayLoad)->Unit(benchmark::kMillisecond);

void GamePlayFrame(benchmark::State& state) {
    bh::Engine engine(options());
    engine.boot();
    engine.frame();
    engine.loadSceneNow("GamePlay");
    for (int i = 0; i < 10; ++i) engine.frame();
    for (auto _ : state) engine.frame();
}
BENCHMARK(GamePlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
