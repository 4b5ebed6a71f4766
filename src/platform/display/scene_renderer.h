// Draws the 3D scene: every active Camera in order of depth, MeshRenderer shapes with their
// materials, the first active DirectionalLight with a shadow map, the SceneLook's sky and fog.
// Needs a current OpenGL 3.3 core context (the window makes one).
#pragma once

#include <cstdint>
#include <memory>

namespace bh {

class Engine;

struct RenderStats {
    int drawCalls = 0;   // in the last drawn frame, shadow pass included
    int cameras = 0;     // cameras drawn in the last frame
    int shapes = 0;      // MeshRenderers drawn in the last frame (per camera)
};

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws the scene into the current framebuffer of `width` x `height` pixels. With no active
    /// camera the frame is cleared to the sky colour.
    void draw(Engine& engine, int width, int height);
    const RenderStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bh
