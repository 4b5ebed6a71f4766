// What the menus show about the level scene without loading it: the briefing of every level and the
// driving figures of every vehicle, read from its content (its objects are built, never started).
#pragma once

#include <string>
#include <vector>

namespace bh {

struct VehicleFacts {
    float topSpeed = 0;    // m/s forward
    float torque = 0;      // N·m per driven wheel
    float steerAngle = 0;  // degrees at a standstill
};

struct LevelSceneFacts {
    std::vector<std::string> briefings;  // level i + 1 at index i
    std::vector<VehicleFacts> vehicles;  // in the garage's order
};

/// Reads the level set-up of `scene`; empty lists (and one log line) when it cannot.
LevelSceneFacts readLevelScene(const std::string& scene);

}  // namespace bh
