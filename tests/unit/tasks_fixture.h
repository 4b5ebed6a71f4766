// A small level for the task mechanism tests: a level controller, and the vehicle's tagged parts as
// kinematic bodies far from everything, so that a test moves one part at a time into a mechanism's
// trigger volume and the real physics world reports the entry.
#pragma once

#include <functional>
#include <string>

#include "engine_test_support.h"
#include "level/game_manager.h"

namespace bhtest {

class TaskTest : public EngineTest {
protected:
    static constexpr int kFps = 60;

    /// Loads a level scene holding the controller, the vehicle's parts and `objects` (a JSON list
    /// body without brackets), and runs its first frame.
    void level(const std::string& objects) {
        const std::string parts = std::string(R"(
          {"name": "Controller", "components": [{"type": "GameManager"}]},
          {"name": "Forks", "position": [100, -50, 0],
           "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}],
           "children": [{"name": "Lifter", "tag": "Lifter",
                         "components": [{"type": "BoxVolume", "isTrigger": true, "size": [0.4, 0.4, 0.4]}],
                         "children": [{"name": "Plank", "active": false}, {"name": "Fence", "active": false},
                                      {"name": "Bridge", "active": false}, {"name": "Plate", "active": false}]}]},
          {"name": "Loader", "position": [110, -50, 0],
           "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}],
           "children": [{"name": "Bucket", "tag": "Bucket",
                         "components": [{"type": "BoxVolume", "isTrigger": true, "size": [0.4, 0.4, 0.4]}]}]},
          {"name": "Rear", "position": [120, -50, 0],
           "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}],
           "children": [{"name": "Pivot", "children": [{"name": "Shell", "children": [
                            {"name": "Digger", "tag": "Digger",
                             "components": [{"type": "BoxVolume", "isTrigger": true, "size": [0.4, 0.4, 0.4]}]}]}]}]},
          {"name": "Grip", "position": [130, -50, 0],
           "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}],
           "children": [{"name": "Hold", "children": [{"name": "Jaw", "tag": "Jaw",
                             "components": [{"type": "BoxVolume", "isTrigger": true, "size": [0.4, 0.4, 0.4]}]}]},
                        {"name": "Tooth"}]},
          {"name": "Car", "tag": "Player", "position": [140, -50, 0],
           "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false},
                          {"type": "BoxVolume", "size": [1, 1, 1]}]},
        )") + objects + "]";
        scene("Level", "[" + parts);
        boot();
        frames(1);
    }

    /// Copies the shipped tractor and truck with what they need: their sounds, the icon atlas of
    /// their tool buttons and the models they are drawn with.
    void shipVehicles() {
        shipped("prefabs/Tractor.json");
        shipped("prefabs/Truck.json");
        for (const char* s : {"coin", "door_clunk", "hydraulic_hum", "motor"}) shipped(std::string("sounds/") + s + ".wav");
        shipped("textures/icons.json");
        shipped("textures/icons.png");
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(BACKHOE_CONTENT_DIR) / "models"))
            shipped("models/" + e.path().filename().string());
    }

    /// Puts the root object on `path` at a world position (a kinematic body follows at the next step).
    void place(const std::string& path, float x, float y, float z) {
        object(path).transform().setPosition(bh::Vec3(x, y, z));
    }
    /// Moves a part into the volume at (x, y, z) and lets the frames of two physics steps pass.
    void touch(const std::string& path, float x, float y, float z) {
        place(path, x, y, z);
        frames(3);
    }
    /// Moves a part to (x, y, z) and runs frames until the world has stepped once.
    void enter(const std::string& path, float x, float y, float z) {
        place(path, x, y, z);
        const uint64_t steps = eng().physicsSteps();
        while (eng().physicsSteps() == steps) frames(1);
    }
    /// Takes a part back out of everything.
    void away(const std::string& path) { touch(path, 200, -50, 0); }

    void seconds(double s) { frames(static_cast<int>(s * kFps + 0.5)); }

    int logged(const std::string& line) {
        int n = 0;
        for (auto& l : eng().log().lines()) n += l == line;
        return n;
    }
    bool completed() { return logged("Level Complete Fun") > 0; }
    bool failed() { return logged("Game Over Fun") > 0; }
    /// The outcome line logged first ("Level Complete Fun" or "Game Over Fun"), or "".
    std::string firstOutcome() {
        for (auto& l : eng().log().lines())
            if (l == "Level Complete Fun" || l == "Game Over Fun") return l;
        return "";
    }

    /// Frames that pass until `done` holds (at most `limit` seconds); -1 when it never does.
    int framesUntil(const std::function<bool()>& done, double limit = 40) {
        for (int f = 0; f <= static_cast<int>(limit * kFps); ++f) {
            if (done()) return f;
            frames(1);
        }
        return -1;
    }
    /// Seconds until the level completes, measured from now.
    double secondsToComplete(double limit = 40) {
        const int f = framesUntil([this] { return completed(); }, limit);
        return f < 0 ? -1 : f / double(kFps);
    }

    bool active(const std::string& path) { return object(path).activeInTree(); }
};

}  // namespace bhtest
