// A level's carried copy of a load (a log, a crate) that, once shown, moves onto the vehicle's
// forks and rides there, so a level can carry an item of its own on whichever vehicle is driven.
#pragma once

#include "tasks/task_setup.h"

namespace bh {

/// When its object is switched on, it becomes a child of the active "Lifter" (keeping its world
/// pose) and glides into `position` / `rotation` on the forks over `seconds`.
class RideOnForks : public TaskMechanism {
public:
    /// Pose on the forks, relative to the "Lifter" volume.
    Vec3 position{0, 0.3f, 0};
    Vec3 rotation{0, 0, 0};
    /// How long the glide onto the forks takes.
    float seconds = 0.8f;

    void onEnable() override;
    void onUpdate() override;
    static void describe(TypeBuilder<RideOnForks>& t);

private:
    bool pending_ = false;
};

}  // namespace bh
