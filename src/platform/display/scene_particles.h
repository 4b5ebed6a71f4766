// Draws the scene's particle systems as soft round sprites facing the camera, after the shapes:
// blended over them, tested against their depth, writing none of their own.
// Needs a current OpenGL 3.3 core context.
#pragma once

#include <memory>

#include "platform/engine/math.h"

namespace bh {

class Engine;

class ParticleDrawer {
public:
    ParticleDrawer();
    ~ParticleDrawer();
    ParticleDrawer(const ParticleDrawer&) = delete;
    ParticleDrawer& operator=(const ParticleDrawer&) = delete;

    /// Collects the live particles of every active, enabled ParticleSystem (once per frame).
    void gather(Engine& engine);
    /// Draws what `gather` collected for a camera at `eye` with `viewProj`; `right` and `up` are
    /// the camera's axes in world space. Returns the number of sprites drawn.
    int draw(const Mat4& viewProj, const Vec3& right, const Vec3& up);
    /// Whether anything was collected.
    bool empty() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bh
