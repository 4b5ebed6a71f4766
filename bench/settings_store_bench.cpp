// The settings store on a real file in a temporary folder: the cost of one profile save.
#include "profile_save.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : path_(fs::temp_directory_path() / ("backhoe-bench-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// setInt of "level", "levelUnlock", "currentPlayer", "coins" (new values each time), then flush: one
// transaction, one sync of the WAL. Wall time, since the time goes into waiting for the disk.
void BM_OneProfileSave(benchmark::State& state) {
    TempFolder folder("save");
    auto store = bh::SettingsStore::open(folder.path() / "settings.db", [](const std::string&) {});
    int32_t n = 0;
    for (auto _ : state) {
        if (!bh::bench::saveProfile(*store, ++n)) {
            state.SkipWithError("flush failed");
            break;
        }
    }
}
BENCHMARK(BM_OneProfileSave)->UseRealTime()->Unit(benchmark::kMicrosecond);


}  // namespace
