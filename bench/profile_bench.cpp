// One profile save as the game makes it: setting a value of the profile saves all four keys and
// flushes the store to disk (one transaction).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/preferences.h"
#include "platform/engine.h"

namespace {

void ProfileSetCash(benchmark::State& state) {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() / ("backhoe-bench-" + std::to_string(rd()));
    {
        bh::Engine::Options o;
        o.dataDir = dir;
        bh::Engine engine(o);
        auto& profile = bh::Preferences::Instance();
        int coins = 0;
        profile.setCash(coins);  // the first save of a launch creates the journal: not measured
        for (auto _ : state) profile.setCash(++coins);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(ProfileSetCash)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
