// Placeholder until the 3D renderer lands: clears nothing, draws nothing.
#include "platform/display/scene_renderer.h"

namespace bh {
struct SceneRenderer::Impl {
    RenderStats stats;
};
SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;
void SceneRenderer::draw(Engine&, int, int) {}
const RenderStats& SceneRenderer::stats() const { return impl_->stats; }
}  // namespace bh
