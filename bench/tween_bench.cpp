// Cost of the tween layer: one frame with many tweens running side by side.
#include <benchmark/benchmark.h>

#include "platform/engine.h"
#include "platform/tween.h"

namespace {

void TweenFrame(benchmark::State& state) {
    bh::Engine engine(bh::Engine::Options{});
    engine.boot();
    engine.frame();
    engine.loadSceneNow("GamePlay");  // a scene that stays: the splash moves on after 8.5 s
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        bh::SceneObject& o = engine.createObject("Tweened" + std::to_string(i));
        bh::tweens::moveLocal(o, bh::Vec3(1, 2, 3), 1e6f);
        bh::tweens::rotateLocal(o, bh::Vec3(0, 170, 0), 1e6f);
    }
    engine.frame();
    for (auto _ : state) engine.frame();
    bh::SceneObject* first = engine.findByName("Tweened0");
    if (!first || bh::tweens::running(*first) != 2) state.SkipWithError("the tweens did not run to the end");
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(TweenFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
