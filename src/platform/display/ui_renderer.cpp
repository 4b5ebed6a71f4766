// Placeholder until the UI renderer lands: draws nothing, takes no input.
#include "platform/display/ui_renderer.h"

namespace bh {
struct UiRenderer::Impl {};
UiRenderer::UiRenderer(const std::filesystem::path&) : impl_(std::make_unique<Impl>()) {}
UiRenderer::~UiRenderer() = default;
void UiRenderer::draw(Engine&, int, int, const std::vector<std::string>&) {}
bool UiRenderer::pointerDown(Engine&, Vec2, int, int) { return false; }
void UiRenderer::pointerMove(Engine&, Vec2, int, int) {}
bool UiRenderer::pointerUp(Engine&, Vec2, int, int) { return false; }
void UiRenderer::wheel(Engine&, Vec2, float, int, int) {}
}  // namespace bh
