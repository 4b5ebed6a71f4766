// A run of the real game content in a fresh data folder, for tests of the game's own components.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/engine.h"
#include "platform/settings_store.h"

namespace bh::test {

/// A temporary folder removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("backhoe-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

/// One launch of the game on the shipped content, with its data in `dir`.
struct GameRun {
    std::unique_ptr<Engine> engine;
    explicit GameRun(const std::filesystem::path& dataDir) {
        Engine::Options o;
        o.dataDir = dataDir;
        engine = std::make_unique<Engine>(o);
    }
    ~GameRun() { engine.reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
    /// Starts like the game: the splash runs its first frame, then `scene` replaces it at once.
    void start(const std::string& scene) {
        engine->boot();
        engine->frame();
        if (scene != engine->activeSceneName()) engine->loadSceneNow(scene);
    }
    bool logged(const std::string& line) const {
        for (auto& l : engine->log().lines())
            if (l == line) return true;
        return false;
    }
};

}  // namespace bh::test
