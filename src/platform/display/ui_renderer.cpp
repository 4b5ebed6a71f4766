// Draws the laid-out interface with immediate-mode draw lists: one background list for every canvas
// in order, the foreground list for the statistics overlay.
#include "platform/display/ui_renderer.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <stdexcept>

#include "platform/display/gl.h"
#include "platform/display/scene_shaders.h"
#include "platform/display/textures.h"
#include "platform/display/ui_layout.h"
#include "platform/engine.h"

namespace bh {

namespace {

// Baked font sizes in pixels; text draws with the nearest one, scaled.
constexpr float kFontSizes[] = {16, 24, 32, 48, 64, 96, 128};
constexpr float kOverlaySize = kOverlayTextSize;
constexpr float kPanelRounding = 14;  // reference units
constexpr int kShadowLayers = 4;

ImU32 toU32(const Color& c) {
    auto ch = [](float v) { return static_cast<ImU32>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

Color times(Color a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

ImVec2 v2(float x, float y) { return ImVec2(x, y); }

// Large plain rectangles (a panel's dimming of the whole screen) are drawn by a program without a
// texture: the same pixels as the list's own textured draw, at a fraction of a software
// rasteriser's cost per pixel. They go into the list as callbacks, so the order stays.
constexpr float kSolidMinShare = 0.125f;  // of the screen's area

const char* kSolidVertex = R"(#version 330 core
uniform vec4 uRect;  // x0, y0, x1, y1 in clip space
void main() {
    gl_Position = vec4((gl_VertexID & 1) != 0 ? uRect.z : uRect.x, (gl_VertexID & 2) != 0 ? uRect.w : uRect.y, 0.0, 1.0);
}
)";
const char* kSolidFragment = R"(#version 330 core
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; }
)";

struct SolidProgram {
    GLuint program = 0, vao = 0;
    GLint rect = -1, color = -1;
};

// One large rectangle for the callback: where (clip space), its colour as the list stores it.
struct SolidRect {
    const SolidProgram* program = nullptr;
    float rect[4] = {0, 0, 0, 0};
    ImU32 color = 0;
    float framebufferHeight = 0;
};

// The program, or one with id 0 when it does not build (the list then draws such rectangles).
SolidProgram buildSolid() {
    SolidProgram p;
    try {
        p.program = buildGlProgram(kSolidVertex, kSolidFragment, "interface rectangle shader");
    } catch (const std::exception&) {
        return p;
    }
    p.rect = glGetUniformLocation(p.program, "uRect");
    p.color = glGetUniformLocation(p.program, "uColor");
    glGenVertexArrays(1, &p.vao);  // the core profile draws only with one bound; it holds nothing
    return p;
}

// Runs inside the list's drawing, with its blending set; the list sets its own state again after.
void drawSolidRect(const ImDrawList*, const ImDrawCmd* cmd) {
    const auto& s = *static_cast<const SolidRect*>(cmd->UserCallbackData);
    const ImVec4& clip = cmd->ClipRect;
    if (clip.z <= clip.x || clip.w <= clip.y) return;
    glScissor(static_cast<GLint>(clip.x), static_cast<GLint>(s.framebufferHeight - clip.w),
              static_cast<GLsizei>(clip.z - clip.x), static_cast<GLsizei>(clip.w - clip.y));
    glUseProgram(s.program->program);
    glBindVertexArray(s.program->vao);
    glUniform4fv(s.program->rect, 1, s.rect);
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(s.color);
    glUniform4f(s.program->color, c.x, c.y, c.z, c.w);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Number of bytes of the UTF-8 character starting at `s` (at least one).
int utf8Length(const char* s, const char* end) {
    int n = 1;
    while (s + n < end && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// The joystick's keys: up, left, down, right joined when each is one letter ("WASD"), else the
// first one (a stick).
std::string joystickLabel(const Input& in, const Joystick& j) {
    const std::string parts[] = {in.controlLabel(KeyCode::None, j.verticalAxis, 1),
                                 in.controlLabel(KeyCode::None, j.horizontalAxis, -1),
                                 in.controlLabel(KeyCode::None, j.verticalAxis, -1),
                                 in.controlLabel(KeyCode::None, j.horizontalAxis, 1)};
    std::string joined;
    for (const std::string& p : parts) {
        if (p.size() != 1) {
            // "L stick up", "L stick left", ...: the stick.
            const size_t cut = parts[0].rfind(' ');
            return cut == std::string::npos ? parts[0] : parts[0].substr(0, cut);
        }
        joined += p;
    }
    return joined;
}

}  // namespace

struct UiRenderer::Impl {
    std::filesystem::path fontFile;
    ImGuiContext* context = nullptr;
    bool fontMissing = false;
    bool fontReported = false;
    std::vector<std::pair<float, ImFont*>> fonts;
    TextureCache textures{TextureUse::Interface};
    UiPointer pointer;
    SolidProgram solid;
    std::deque<SolidRect> solidRects;  // this frame's (the list points at them until it is drawn)
    float width = 0, height = 0;       // this frame's screen

    void ensureContext();
    ImFont* fontFor(float px) const;
    GLuint texture(Engine& engine, const Texture& t);
    void drawNode(Engine& engine, ImDrawList& dl, const UiNode& n, float scale, bool styled);
    void drawPanel(ImDrawList& dl, const UiBox& r, const Color& c, float scale, bool pressed) const;
    void drawText(ImDrawList& dl, const Text& t, const UiNode& n, float scale);
    void drawSlider(ImDrawList& dl, const Slider& s, const UiNode& n);
    void drawJoystick(Engine& engine, ImDrawList& dl, const Joystick& j, const UiNode& n);
    void drawKeyCap(ImDrawList& dl, const std::string& label, const UiNode& n, float scale);
    void drawOverlay(const std::vector<std::string>& lines);
};

void UiRenderer::Impl::ensureContext() {
    if (context) return;
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    std::error_code ec;
    fontMissing = !std::filesystem::is_regular_file(fontFile, ec);
    for (float size : kFontSizes) {
        ImFont* f = nullptr;
        if (!fontMissing) {
            ImFontConfig cfg;
            // Large sizes need no sub-pixel detail; keeps the atlas small.
            cfg.OversampleH = size < 48 ? 2 : 1;
            cfg.OversampleV = 1;
            f = io.Fonts->AddFontFromFileTTF(fontFile.string().c_str(), size, &cfg);
        }
        if (!f) {
            fontMissing = true;
            ImFontConfig cfg;
            cfg.SizePixels = size;
            f = io.Fonts->AddFontDefault(&cfg);
        }
        fonts.emplace_back(size, f);
    }
    ImGui_ImplOpenGL3_Init("#version 330 core");
    solid = buildSolid();
}

ImFont* UiRenderer::Impl::fontFor(float px) const {
    // The smallest baked size at least as large (sharper when scaled down), else the largest.
    for (auto& [size, f] : fonts)
        if (size >= px) return f;
    return fonts.back().second;
}

GLuint UiRenderer::Impl::texture(Engine& engine, const Texture& t) {
    if (t.pixels) return textures.get(t.pixels);
    return textures.get(engine.assets().root(), t.path(), engine.log());
}

void UiRenderer::Impl::drawNode(Engine& engine, ImDrawList& dl, const UiNode& n, float scale, bool styled) {
    const SceneObject& o = *n.object;
    if (n.clip.width() <= 0 || n.clip.height() <= 0) return;
    dl.PushClipRect(v2(n.clip.x0, n.clip.y0), v2(n.clip.x1, n.clip.y1));
    if (const Image* img = o.getComponent<Image>(); img && img->enabled()) {
        Color c = img->color;
        const Texture* tex = img->texture.get();
        Vec2 uv0{0, 0}, uv1{1, 1};
        if (img->icon && img->icon->atlas) {
            tex = img->icon->atlas.get();
            uv0 = img->icon->uv0;
            uv1 = img->icon->uv1;
        }
        Vec2 offset{0, 0};  // the material's main texture offset shifts the picture (a shine sweep)
        if (img->material) {
            offset = img->material->mainTextureOffset;
            c = times(c, img->material->color);
            if (!tex) tex = img->material->mainTexture.get();
        }
        bool pressed = false;
        if (const Button* b = o.getComponent<Button>(); b && b->enabled()) {
            if (!controlLive(*b, n)) c = times(c, b->disabledTint);
            else if (b->pressed) c = times(c, b->pressedTint), pressed = true;
        }
        if (const HoldButton* hb = o.getComponent<HoldButton>(); hb && hb->enabled()) {
            if (!controlLive(*hb, n)) c.a *= 0.6f;
            else if (hb->pressed()) c = times(c, hb->pressedTint), pressed = true;
        }
        c.a *= n.alpha;
        UiBox r = n.rect;
        float u1 = 1;
        if (img->imageType == Image::Type::Filled) {
            u1 = std::isfinite(img->fillAmount) ? std::clamp(img->fillAmount, 0.f, 1.f) : 0.f;
            r.x1 = r.x0 + r.width() * u1;
        }
        if (c.a > 0 && r.width() > 0 && r.height() > 0) {
            const GLuint id = tex ? texture(engine, *tex) : 0;
            if (id)
                dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)), v2(r.x0, r.y0), v2(r.x1, r.y1),
                            v2(uv0.x + offset.x, uv0.y + offset.y),
                            v2(uv0.x + (uv1.x - uv0.x) * u1 + offset.x, uv1.y + offset.y), toU32(c));
            else if (styled && (r.width() < width * 0.9f || r.height() < height * 0.9f || !solid.program))
                drawPanel(dl, r, c, scale, pressed);  // panels and faces in the game's style
            else if (solid.program && r.width() * r.height() >= kSolidMinShare * width * height) {
                SolidRect& sr = solidRects.emplace_back();
                sr.program = &solid;
                sr.rect[0] = r.x0 / width * 2 - 1;
                sr.rect[1] = 1 - r.y0 / height * 2;
                sr.rect[2] = r.x1 / width * 2 - 1;
                sr.rect[3] = 1 - r.y1 / height * 2;
                sr.color = toU32(c);
                sr.framebufferHeight = height;
                dl.AddCallback(drawSolidRect, &sr);
                dl.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
            } else {
                dl.AddRectFilled(v2(r.x0, r.y0), v2(r.x1, r.y1), toU32(c));
            }
        }
    }
    if (const Slider* s = o.getComponent<Slider>(); s && s->enabled()) drawSlider(dl, *s, n);
    if (const Joystick* j = o.getComponent<Joystick>(); j && j->enabled()) {
        drawJoystick(engine, dl, *j, n);
        drawKeyCap(dl, joystickLabel(engine.input(), *j), n, scale);
    }
    if (const Text* t = o.getComponent<Text>(); t && t->enabled()) drawText(dl, *t, n, scale);
    if (const HoldButton* hb = o.getComponent<HoldButton>(); hb && hb->enabled())
        drawKeyCap(dl, engine.input().controlLabel(hb->key, hb->axis, hb->direction), n, scale);
    dl.PopClipRect();
}

void UiRenderer::Impl::drawPanel(ImDrawList& dl, const UiBox& r, const Color& c, float scale, bool pressed) const {
    // Fills as large as the screen are backdrops: square, shaded from a lighter top to a darker
    // foot so that they do not read as one flat colour.
    if (r.width() >= width * 0.9f && r.height() >= height * 0.9f) {
        const Color top{std::min(c.r * 1.15f + 0.03f, 1.f), std::min(c.g * 1.15f + 0.03f, 1.f),
                        std::min(c.b * 1.15f + 0.03f, 1.f), c.a};
        const Color foot{c.r * 0.72f, c.g * 0.72f, c.b * 0.72f, c.a};
        dl.AddRectFilledMultiColor(v2(r.x0, r.y0), v2(r.x1, r.y1), toU32(top), toU32(top), toU32(foot), toU32(foot));
        return;
    }
    // Everything smaller is a panel or a button face: rounded corners, a soft shadow under it
    // (gone while it is held down, when it sits a little lower), a light upper half on buttons and
    // a thin darker rim.
    const float rounding = std::min(kPanelRounding * scale, 0.5f * std::min(r.width(), r.height()));
    const float drop = pressed ? 2 * scale : 0;
    const ImVec2 a = v2(r.x0, r.y0 + drop), b = v2(r.x1, r.y1 + drop);
    if (!pressed && c.a > 0.3f) {
        const float step = 1.5f * scale, lift = 3 * scale;
        // An opaque face hides the middle of its shadow, so each layer is drawn as a ring from a
        // little inside the face's edge (the lift shows a strip below it) out to the layer's edge:
        // the same picture without blending every layer over the whole face.
        const bool opaque = c.a >= 0.99f;
        for (int i = kShadowLayers; i >= 1; --i) {
            const float grow = step * static_cast<float>(i);
            const float alpha = 0.07f * c.a * static_cast<float>(kShadowLayers + 1 - i) / kShadowLayers;
            const ImU32 shade = toU32({0, 0, 0, alpha});
            const float inset = lift + 1;
            if (opaque && std::min(b.x - a.x, b.y - a.y) > 2 * inset) {
                const float mid = 0.5f * (grow - inset);  // the ring's centre line, out from the face
                dl.AddRect(v2(a.x - mid, a.y - mid + lift), v2(b.x + mid, b.y + mid + lift), shade,
                           std::max(rounding + mid, 0.f), 0, grow + inset);
            } else {
                dl.AddRectFilled(v2(a.x - grow, a.y - grow + lift), v2(b.x + grow, b.y + grow + lift), shade,
                                 rounding + grow);
            }
        }
    }
    dl.AddRectFilled(a, b, toU32(c), rounding);
    // The lit half is a button's gloss; on a tall panel its edge would cut the panel's rows in two.
    if (r.height() >= 12 * scale && r.height() <= 96 * scale) {
        const float mid = a.y + (b.y - a.y) * 0.5f;
        dl.AddRectFilled(a, v2(b.x, mid), toU32({1, 1, 1, 0.10f * c.a}), rounding, ImDrawFlags_RoundCornersTop);
    }
    dl.AddRect(a, b, toU32({c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, 0.5f * c.a}), rounding, 0, std::max(1.f, scale));
}

void UiRenderer::Impl::drawText(ImDrawList& dl, const Text& t, const UiNode& n, float scale) {
    const float px = static_cast<float>(t.fontSize) * scale;
    Color c = t.color;
    c.a *= n.alpha;
    if (t.text.empty() || px < 1 || c.a <= 0) return;
    ImFont* font = fontFor(px);
    const float fontScale = px / font->FontSize;
    const float wrap = std::max(n.rect.width(), 1.f);
    // Break into lines: at newlines and where the next word would pass the rectangle's width.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* s = t.text.data();
    const char* end = s + t.text.size();
    for (;;) {
        const char* nl = std::find(s, end, '\n');
        const char* p = s;
        do {
            const char* brk = font->CalcWordWrapPositionA(fontScale, p, nl, wrap);
            if (brk <= p) brk = std::min(nl, p + utf8Length(p, nl));  // always make progress
            const char* lineEnd = brk;
            while (lineEnd > p && lineEnd[-1] == ' ') --lineEnd;
            lines.emplace_back(p, lineEnd);
            p = brk;
            while (p < nl && *p == ' ') ++p;
        } while (p < nl);
        if (nl == end) break;
        s = nl + 1;
    }
    const float lineHeight = px;
    float y = (n.rect.y0 + n.rect.y1) * 0.5f - lineHeight * static_cast<float>(lines.size()) * 0.5f;
    const ImU32 col = toU32(c);
    const bool shadowed = 0.3f * c.r + 0.6f * c.g + 0.1f * c.b > 0.6f && px >= 14;
    const ImU32 shadow = toU32({0, 0, 0, 0.45f * c.a});
    const float offset = std::max(1.f, px * 0.06f);
    for (auto& [a, b] : lines) {
        const float w = font->CalcTextSizeA(px, FLT_MAX, 0, a, b).x;
        float x = n.rect.x0;
        if (t.alignment == Text::Align::Center) x = (n.rect.x0 + n.rect.x1 - w) * 0.5f;
        if (t.alignment == Text::Align::Right) x = n.rect.x1 - w;
        if (b > a) {
            // Light lettering gets a soft dark shadow so that it reads over pictures and the 3D view.
            if (shadowed) dl.AddText(font, px, v2(std::round(x + offset), std::round(y + offset)), shadow, a, b);
            dl.AddText(font, px, v2(std::round(x), std::round(y)), col, a, b);
        }
        y += lineHeight;
    }
}

void UiRenderer::Impl::drawSlider(ImDrawList& dl, const Slider& s, const UiNode& n) {
    const UiBox& r = n.rect;
    if (r.width() <= 0 || r.height() <= 0) return;
    const float range = s.maxValue - s.minValue;
    const float t = range != 0 ? std::clamp((s.value() - s.minValue) / range, 0.f, 1.f) : 0.f;
    const bool live = controlLive(s, n);
    const float a = n.alpha * (live ? 1.f : 0.6f);
    const float cy = (r.y0 + r.y1) * 0.5f, half = r.height() * 0.2f;
    const float hx = r.x0 + r.width() * t, hw = r.height() * 0.35f;
    dl.AddRectFilled(v2(r.x0, cy - half), v2(r.x1, cy + half), toU32({0.2f, 0.2f, 0.2f, 0.9f * a}), half);
    const Color fill = live ? Color{0.95f, 0.7f, 0.1f, a} : Color{0.6f, 0.6f, 0.6f, a};
    if (hx > r.x0) dl.AddRectFilled(v2(r.x0, cy - half), v2(hx, cy + half), toU32(fill), half);
    dl.AddRectFilled(v2(hx - hw, r.y0), v2(hx + hw, r.y1), toU32({1, 1, 1, a}), hw * 0.5f);
}

void UiRenderer::Impl::drawKeyCap(ImDrawList& dl, const std::string& label, const UiNode& n, float scale) {
    if (label.empty() || n.alpha <= 0) return;
    // A small cap in the control's top right corner names its key or controller button.
    const float px = std::max(11.f, 15 * scale);
    ImFont* font = fontFor(px);
    const ImVec2 size = font->CalcTextSizeA(px, FLT_MAX, 0, label.c_str());
    const float pad = 3 * scale;
    const float x1 = n.rect.x1 - pad, y0 = n.rect.y0 + pad;
    const float x0 = x1 - size.x - 2 * pad, y1 = y0 + size.y + pad;
    dl.AddRectFilled(v2(x0, y0), v2(x1, y1), toU32({0, 0, 0, 0.55f * n.alpha}), 3 * scale);
    dl.AddText(font, px, v2(std::round(x0 + pad), std::round(y0 + pad * 0.5f)), toU32({1, 0.9f, 0.5f, n.alpha}),
               label.c_str());
}

void UiRenderer::Impl::drawJoystick(Engine& engine, ImDrawList& dl, const Joystick& j, const UiNode& n) {
    const UiBox& r = n.rect;
    const float radius = std::min(r.width(), r.height()) * 0.5f;
    if (radius <= 0) return;
    const float a = n.alpha * (controlLive(j, n) ? 1.f : 0.6f);
    const float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
    Color pad = j.padColor, knob = j.knobColor;
    pad.a *= a;
    knob.a *= a;
    // The knob stays inside the pad: its centre travels the pad's radius less its own.
    const float knobRadius = radius * std::clamp(j.knobSize, 0.f, 1.f);
    const float travel = radius - knobRadius;
    // Driven by the keys or a stick, the knob shows the drive axes; under the pointer, the drag.
    Vec2 k = j.knob();
    if (!j.dragging()) {
        k = {engine.input().axis(j.horizontalAxis), engine.input().axis(j.verticalAxis)};
        const float len = std::sqrt(k.x * k.x + k.y * k.y);
        if (len > 1) k = {k.x / len, k.y / len};
    }
    dl.AddCircleFilled(v2(cx, cy), radius, toU32(pad), 48);
    dl.AddCircle(v2(cx, cy), radius, toU32({knob.r, knob.g, knob.b, knob.a * 0.6f}), 48, 2);
    if (knobRadius > 0) dl.AddCircleFilled(v2(cx + k.x * travel, cy - k.y * travel), knobRadius, toU32(knob), 32);
}

void UiRenderer::Impl::drawOverlay(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    ImDrawList& dl = *ImGui::GetForegroundDrawList();
    ImFont* font = fontFor(kOverlaySize);
    float w = 0;
    for (auto& l : lines) w = std::max(w, font->CalcTextSizeA(kOverlaySize, FLT_MAX, 0, l.c_str()).x);
    const UiBox box = overlayBox(static_cast<int>(ImGui::GetIO().DisplaySize.x), static_cast<int>(ImGui::GetIO().DisplaySize.y), w, lines.size());
    const float pad = (box.width() - w) / 2;
    dl.AddRectFilled(v2(box.x0, box.y0), v2(box.x1, box.y1), IM_COL32(0, 0, 0, 160), 4);
    float y = box.y0 + pad;
    for (auto& l : lines) {
        dl.AddText(font, kOverlaySize, v2(box.x0 + pad, y), IM_COL32(255, 255, 255, 255), l.c_str());
        y += kOverlaySize;
    }
}

UiRenderer::UiRenderer(const std::filesystem::path& fontFile) : impl_(std::make_unique<Impl>()) {
    impl_->fontFile = fontFile;
}

UiRenderer::~UiRenderer() {
    if (!impl_->context) return;
    ImGui::SetCurrentContext(impl_->context);
    impl_->textures.clear();
    if (impl_->solid.program) {
        glDeleteProgram(impl_->solid.program);
        glDeleteVertexArrays(1, &impl_->solid.vao);
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(impl_->context);
}

void UiRenderer::draw(Engine& engine, int width, int height, const std::vector<std::string>& overlay) {
    if (width <= 0 || height <= 0) return;
    impl_->ensureContext();
    ImGui::SetCurrentContext(impl_->context);
    if (impl_->fontMissing && !impl_->fontReported) {
        engine.log().write("UI font " + impl_->fontFile.string() + " could not be loaded; using the built-in one");
        impl_->fontReported = true;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = v2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = v2(1, 1);
    io.DeltaTime = static_cast<float>(Engine::kFrameTime);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    impl_->solidRects.clear();
    impl_->width = static_cast<float>(width);
    impl_->height = static_cast<float>(height);
    const UiLayout layout = layoutUi(engine, width, height);
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    for (auto& c : layout.canvases)
        for (auto& n : c.nodes) impl_->drawNode(engine, dl, n, layout.scale, c.canvas && c.canvas->styled);
    impl_->drawOverlay(overlay);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

bool UiRenderer::pointerDown(Engine& engine, Vec2 pixel, int width, int height) {
    return impl_->pointer.down(layoutUi(engine, width, height), pixel);
}

void UiRenderer::pointerMove(Engine& engine, Vec2 pixel, int width, int height) {
    impl_->pointer.move(layoutUi(engine, width, height), pixel);
}

bool UiRenderer::pointerUp(Engine& engine, Vec2 pixel, int width, int height) {
    return impl_->pointer.up(layoutUi(engine, width, height), pixel);
}

void UiRenderer::wheel(Engine& engine, Vec2 pixel, float steps, int width, int height) {
    impl_->pointer.wheel(layoutUi(engine, width, height), pixel, steps);
}

}  // namespace bh
