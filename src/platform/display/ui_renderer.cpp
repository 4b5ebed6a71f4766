// Draws the laid-out interface. The immediate-mode draw lists shape text, pictures and small
// figures; a styled panel is a few quads whose program works out the shadow, face, gloss and rim
// per pixel, round a plain fill of its inside (a software rasteriser pays dearly for many small
// triangles and for blended layers, and the tessellated panels were most of both). Everything
// goes into batches by program and texture; a piece joins an earlier batch when nothing drawn in
// between overlaps it, so the picture is the same as drawing in order, in a few draw calls.
#include "platform/display/ui_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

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
constexpr float kSplitMinArea = 16000;  // pixels: a blended face's inside worth drawing apart
constexpr float kSolidMinShare = 0.125f;  // of the screen's area: fills kept as rectangles until drawn

// Clamps before scaling, so a channel pushed past 1 by a tint saturates instead of spilling into
// the neighbouring byte. 0.5 gives 127.5, which lround takes to 128.
ImU32 toU32(const Color& c) {
    auto ch = [](float v) { return static_cast<ImU32>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

// Alpha is multiplied too, so a tint with alpha 0.5 halves the opacity. The product is not clamped
// here; toU32 does that.
Color times(Color a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

ImVec2 v2(float x, float y) { return ImVec2(x, y); }

// Pieces of the draw lists (text, pictures, figures) keep the lists' vertices.
const char* kListVertex = R"(#version 330 core
uniform vec4 uToClip;  // pixels to clip space: scale x, y, offset x, y
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos * uToClip.xy + uToClip.zw, 0.0, 1.0);
}
)";
const char* kTexturedFragment = R"(#version 330 core
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";
// Fills without a picture skip the texture fetch: the same colour as sampling the atlas's white
// texel, at a fraction of the cost per pixel.
const char* kPlainFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// A styled panel's frame and shadow. Colours come premultiplied out of the shader (blended with
// ONE, ONE_MINUS_SRC_ALPHA): the layers are mixed here as the list drew them one over the other.
const char* kPanelVertex = R"(#version 330 core
uniform vec4 uToClip;
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aRect;    // face x0, y0, x1, y1 in pixels
layout(location = 2) in vec4 aRadii;   // face, gloss (top corners), rim corner radii; rim width
layout(location = 3) in vec4 aExtra;   // shadow lift, shadow step, gloss alpha, unused
layout(location = 4) in vec4 aFace;
layout(location = 5) in vec4 aRim;
layout(location = 6) in vec4 aShade;   // alpha of the shadow layers, nearest first
out vec2 vPos;  // from the face's centre
// The boxes worked out per corner rather than per pixel: the face's centre and half size; the gloss's
// centre (y, from the face's) and half height, and the rim line's half size.
flat out vec4 vBox, vInner, vRadii, vExtra, vFace, vRim, vShade;
void main() {
    vec2 centre = (aRect.xy + aRect.zw) * 0.5;
    vec2 extent = (aRect.zw - aRect.xy) * 0.5;
    float mid = (aRect.y + aRect.w) * 0.5;
    vec4 rim = aRect + vec4(0.5, 0.5, -0.5, -0.5);
    vPos = aPos - centre;
    vBox = vec4(centre, extent);
    vInner = vec4((aRect.y + mid) * 0.5 - centre.y, (mid - aRect.y) * 0.5, (rim.zw - rim.xy) * 0.5);
    vRadii = aRadii;
    vExtra = aExtra;
    vFace = aFace;
    vRim = aRim;
    vShade = aShade;
    gl_Position = vec4(aPos * uToClip.xy + uToClip.zw, 0.0, 1.0);
}
)";
const char* kPanelFragment = R"(#version 330 core
in vec2 vPos;
flat in vec4 vBox, vInner, vRadii, vExtra, vFace, vRim, vShade;
out vec4 fragColor;
// Signed distance from p (from the box's centre) to a rounded box of half size h (negative inside).
float box(vec2 p, vec2 h, float radius) {
    vec2 q = abs(p) - h + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}
void main() {
    // Shadow layers, outermost first: each grows the lifted face by one more step. They are
    // black, so only their cover adds up.
    float lifted = box(vPos - vec2(0.0, vExtra.x), vBox.zw, vRadii.x);
    float shade = 0.0;
    for (int i = 3; i >= 0; --i) {
        float a = vShade[i] * clamp(0.5 - lifted + vExtra.y * float(i + 1), 0.0, 1.0);
        shade = a + shade * (1.0 - a);
    }
    vec4 acc = vec4(0.0, 0.0, 0.0, shade);
    float a = vFace.a * clamp(0.5 - box(vPos, vBox.zw, vRadii.x), 0.0, 1.0);
    acc = vec4(vFace.rgb * a, a) + acc * (1.0 - a);
    // The gloss is the upper half with only its top corners rounded.
    vec2 g = vPos - vec2(0.0, vInner.x);
    float glossRadius = g.y < 0.0 ? vRadii.y : 0.0;
    a = vExtra.z * clamp(0.5 - box(g, vec2(vBox.z, vInner.y), glossRadius), 0.0, 1.0);
    acc = vec4(a) + acc * (1.0 - a);
    // The rim: a line of its width along the edge, half a pixel in.
    float rim = box(vPos, vInner.zw, vRadii.z);
    a = vRim.a * clamp(vRadii.w * 0.5 + 0.5 - abs(rim), 0.0, 1.0);
    acc = vec4(vRim.rgb * a, a) + acc * (1.0 - a);
    fragColor = acc;
}
)";

struct PanelVertex {
    float pos[2];
    float rect[4];
    float radii[4];
    float extra[4];
    ImU32 face, rim, shade;
};

// Opaque: plain fills that hide what is under them, drawn without blending. Solid: large plain
// rectangles, in batches of their own (their triangles are made last).
enum class UiProgram { Textured, Plain, Opaque, Solid, Panel };

// A large plain rectangle (a panel's dimming of the screen). Kept as a rectangle until drawn so
// that the parts later opaque faces hide can be left out.
struct SolidRect {
    ImVec4 rect;
    ImU32 color = 0;
    std::vector<ImVec4> holes;
};

// One draw call's worth: a program, a texture, a scissor, and the pieces' bounds (to tell whether
// a later piece may be drawn with it).
struct Batch {
    UiProgram program = UiProgram::Plain;
    GLuint texture = 0;
    ImVec4 clip{0, 0, 0, 0};  // scissor rectangle in pixels (top-left origin); the whole screen when unclipped
    std::vector<uint32_t> indices;    // into the frame's list vertices
    std::vector<PanelVertex> panels;  // six per quad
    std::vector<SolidRect> rects;
    std::vector<ImVec4> boxes;
};

bool overlap(const ImVec4& a, const ImVec4& b) { return a.x <= b.z && b.x <= a.z && a.y <= b.w && b.y <= a.w; }

// The corner radius the draw list gives a rectangle of w x h asked for `r` (at most half the
// shorter side less a pixel; under half a pixel is square).
float listRadius(float r, float w, float h) {
    r = std::min({r, 0.5f * std::fabs(w) - 1, 0.5f * std::fabs(h) - 1});
    return r < 0.5f ? 0.f : r;
}

// Number of bytes of the UTF-8 character starting at `s` (at least one).
int utf8Length(const char* s, const char* end) {
    // Counts the lead byte whatever its value, then the continuation bytes (10xxxxxx) after it: C3
    // A9 gives 2. The caller can therefore step forward even through malformed text.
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
    float width = 0, height = 0;  // this frame's screen

    // GL objects (made with the context on the first draw).
    GLuint texturedProgram = 0, plainProgram = 0, panelProgram = 0;
    GLint texturedToClip = -1, plainToClip = -1, panelToClip = -1, texturedSampler = -1;
    GLuint listVao = 0, listVbo = 0, listEbo = 0, panelVao = 0, panelVbo = 0;
    GLuint fontTexture = 0;
    bool drawable = true;  // false when the programs do not build: nothing is drawn

    // This frame's pieces.
    ImDrawList* scratch = nullptr;  // shapes one piece at a time
    std::vector<ImDrawVert> vertices;
    std::vector<Batch> batches;
    size_t batchCount = 0;  // batches in use this frame (the rest keep their memory)
    std::vector<std::pair<size_t, size_t>> solidRects;  // this frame's: batch, index in it
    std::vector<uint32_t> allIndices;
    std::vector<PanelVertex> allPanels;

    void ensureContext(Engine& engine);
    void buildGl(Engine& engine);
    void releaseGl();
    ImDrawList& startPiece(GLuint texture, const UiBox& clip);
    void endPiece(UiProgram program, GLuint texture, const UiBox& clip);
    Batch* place(UiProgram program, GLuint texture, const UiBox& clip, ImVec4& box);
    void fill(UiProgram program, const ImVec4& r, ImU32 color, const UiBox& clip);
    void solidRect(const ImVec4& r, ImU32 color, const UiBox& clip);
    void panelQuad(const PanelVertex& params, ImVec4 box, const UiBox& clip);
    void render();
    ImFont* fontFor(float px) const;
    GLuint texture(Engine& engine, const Texture& t);
    void drawNode(Engine& engine, const UiNode& n, float scale, bool styled);
    void drawPanel(const UiBox& r, const Color& c, float scale, bool pressed, const UiBox& clip);
    void drawText(const Text& t, const UiNode& n, float scale);
    void drawSlider(const Slider& s, const UiNode& n);
    void drawJoystick(Engine& engine, const Joystick& j, const UiNode& n);
    void drawKeyCap(const std::string& label, const UiNode& n, float scale);
    void drawOverlay(const std::vector<std::string>& lines);
};

void UiRenderer::Impl::ensureContext(Engine& engine) {
    if (context) return;
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // long texts pass 64k vertices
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
    buildGl(engine);
    scratch = IM_NEW(ImDrawList)(ImGui::GetDrawListSharedData());
}

void UiRenderer::Impl::buildGl(Engine& engine) {
    try {
        texturedProgram = buildGlProgram(kListVertex, kTexturedFragment, "interface picture shader");
        plainProgram = buildGlProgram(kListVertex, kPlainFragment, "interface fill shader");
        panelProgram = buildGlProgram(kPanelVertex, kPanelFragment, "interface panel shader");
    } catch (const std::exception& e) {
        engine.log().write(std::string("The interface cannot be drawn: ") + e.what());
        drawable = false;
    }
    if (drawable) {
        texturedToClip = glGetUniformLocation(texturedProgram, "uToClip");
        texturedSampler = glGetUniformLocation(texturedProgram, "uTexture");
        plainToClip = glGetUniformLocation(plainProgram, "uToClip");
        panelToClip = glGetUniformLocation(panelProgram, "uToClip");
    }

    glGenVertexArrays(1, &listVao);
    glGenBuffers(1, &listVbo);
    glGenBuffers(1, &listEbo);
    glBindVertexArray(listVao);
    glBindBuffer(GL_ARRAY_BUFFER, listVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, listEbo);
    const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    vertexAttribute(0, 2, GL_FLOAT, stride, offsetof(ImDrawVert, pos));
    vertexAttribute(1, 2, GL_FLOAT, stride, offsetof(ImDrawVert, uv));
    vertexAttribute(2, 4, GL_UNSIGNED_BYTE, stride, offsetof(ImDrawVert, col));

    glGenVertexArrays(1, &panelVao);
    glGenBuffers(1, &panelVbo);
    glBindVertexArray(panelVao);
    glBindBuffer(GL_ARRAY_BUFFER, panelVbo);
    const auto pstride = static_cast<GLsizei>(sizeof(PanelVertex));
    const std::pair<GLint, size_t> floats[] = {{2, offsetof(PanelVertex, pos)},
                                               {4, offsetof(PanelVertex, rect)},
                                               {4, offsetof(PanelVertex, radii)},
                                               {4, offsetof(PanelVertex, extra)}};
    GLuint at = 0;
    for (auto [n, off] : floats) vertexAttribute(at++, n, GL_FLOAT, pstride, off);
    for (size_t off : {offsetof(PanelVertex, face), offsetof(PanelVertex, rim), offsetof(PanelVertex, shade)})
        vertexAttribute(at++, 4, GL_UNSIGNED_BYTE, pstride, off);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // The font atlas as one channel: coverage read as alpha over white (a quarter of the memory
    // of colour texels, and no copy kept once uploaded).
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* alpha = nullptr;
    int w = 0, h = 0;
    io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;  // as tall as the glyphs need, not the next power of two
    io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture)));
    // The glyphs are measured and placed from the fonts' tables; the pixels and the font files
    // they were made from are not needed again.
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();
}

void UiRenderer::Impl::releaseGl() {
    for (GLuint p : {texturedProgram, plainProgram, panelProgram})
        if (p) glDeleteProgram(p);
    for (GLuint v : {listVao, panelVao})
        if (v) glDeleteVertexArrays(1, &v);
    for (GLuint b : {listVbo, listEbo, panelVbo})
        if (b) glDeleteBuffers(1, &b);
    if (fontTexture) glDeleteTextures(1, &fontTexture);
}

ImDrawList& UiRenderer::Impl::startPiece(GLuint texture, const UiBox& clip) {
    scratch->_ResetForNewFrame();
    scratch->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture ? texture : fontTexture)));
    scratch->PushClipRect(v2(clip.x0, clip.y0), v2(clip.x1, clip.y1));
    return *scratch;
}

void UiRenderer::Impl::endPiece(UiProgram program, GLuint texture, const UiBox& clip) {
    const ImDrawList& dl = *scratch;
    if (dl.IdxBuffer.Size == 0) return;
    ImVec4 box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const ImDrawVert& v : dl.VtxBuffer) {
        box.x = std::min(box.x, v.pos.x);
        box.y = std::min(box.y, v.pos.y);
        box.z = std::max(box.z, v.pos.x);
        box.w = std::max(box.w, v.pos.y);
    }
    Batch* b = nullptr;
    const auto base = static_cast<uint32_t>(vertices.size());
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
        if (cmd.ElemCount == 0) continue;
        if (!b) {
            b = place(program, texture ? texture : fontTexture, clip, box);
            if (!b) return;  // wholly clipped away
            vertices.insert(vertices.end(), dl.VtxBuffer.begin(), dl.VtxBuffer.end());
        }
        for (unsigned i = 0; i < cmd.ElemCount; ++i) b->indices.push_back(base + cmd.VtxOffset + dl.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]);
    }
}

// The batch a piece with bounds `box` goes into: the latest one of its program, texture and
// scissor that nothing after it overlaps the piece, else a new one. Null when the clip hides it;
// `box` becomes the visible part.
Batch* UiRenderer::Impl::place(UiProgram program, GLuint texture, const UiBox& clip, ImVec4& box) {
    // Only what the clip leaves visible counts; a piece wholly inside needs no scissor.
    ImVec4 scissor{clip.x0, clip.y0, clip.x1, clip.y1};
    const ImVec4 screen{0, 0, width, height};
    if (box.x >= scissor.x && box.y >= scissor.y && box.z <= scissor.z && box.w <= scissor.w) scissor = screen;
    box = {std::max(box.x, clip.x0), std::max(box.y, clip.y0), std::min(box.z, clip.x1), std::min(box.w, clip.y1)};
    if (box.x > box.z || box.y > box.w) return nullptr;
    const auto same = [&](const ImVec4& a) { return a.x == scissor.x && a.y == scissor.y && a.z == scissor.z && a.w == scissor.w; };
    size_t looked = 0;
    for (size_t i = batchCount; i-- > 0 && looked < 4096;) {
        Batch& b = batches[i];
        if (b.program == program && b.texture == texture && same(b.clip)) {
            b.boxes.push_back(box);
            return &b;
        }
        bool blocked = false;
        for (const ImVec4& o : b.boxes) blocked = blocked || overlap(o, box);
        if (blocked) break;
        looked += b.boxes.size();
    }
    if (batchCount == batches.size()) batches.emplace_back();
    Batch& b = batches[batchCount++];
    b.program = program;
    b.texture = texture;
    b.clip = scissor;
    b.indices.clear();
    b.panels.clear();
    b.rects.clear();
    b.boxes.assign(1, box);
    return &b;
}

// Needs ensureContext first, as back() on an empty list is undefined. 20 px picks the 24 font,
// drawn at 20/24 of its size; 200 px picks the 128 font, enlarged about 1.56 times.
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

// A plain rectangle of one colour (no rounding, no soft edge: two triangles).
void UiRenderer::Impl::fill(UiProgram program, const ImVec4& r, ImU32 color, const UiBox& clip) {
    ImVec4 box = r;
    Batch* b = place(program, fontTexture, clip, box);
    if (!b) return;
    const auto base = static_cast<uint32_t>(vertices.size());
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const ImVec2 corners[] = {{r.x, r.y}, {r.z, r.y}, {r.z, r.w}, {r.x, r.w}};
    for (const ImVec2& c : corners) vertices.push_back({c, uv, color});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) b->indices.push_back(base + i);
    if (program != UiProgram::Opaque) return;
    // What an opaque fill covers need not be drawn under it.
    for (auto [bi, ri] : solidRects) {
        SolidRect& sr = batches[bi].rects[ri];
        const ImVec4 cut{std::max(sr.rect.x, box.x), std::max(sr.rect.y, box.y), std::min(sr.rect.z, box.z),
                         std::min(sr.rect.w, box.w)};
        if (cut.x < cut.z && cut.y < cut.w) sr.holes.push_back(cut);
    }
}

void UiRenderer::Impl::solidRect(const ImVec4& r, ImU32 color, const UiBox& clip) {
    ImVec4 box = r;
    Batch* b = place(UiProgram::Solid, fontTexture, clip, box);
    if (!b) return;
    // The visible part only: a hole cut later must not reach outside what the scissor shows.
    b->rects.push_back({box, color, {}});
    solidRects.emplace_back(static_cast<size_t>(b - batches.data()), b->rects.size() - 1);
}

void UiRenderer::Impl::panelQuad(const PanelVertex& params, ImVec4 box, const UiBox& clip) {
    if (box.x >= box.z || box.y >= box.w) return;
    const ImVec4 quad = box;
    Batch* b = place(UiProgram::Panel, 0, clip, box);
    if (!b) return;
    PanelVertex v = params;
    const float xs[] = {quad.x, quad.z, quad.z, quad.x, quad.z, quad.x}, ys[] = {quad.y, quad.y, quad.w, quad.y, quad.w, quad.w};
    for (int i = 0; i < 6; ++i) {
        v.pos[0] = xs[i];
        v.pos[1] = ys[i];
        b->panels.push_back(v);
    }
}

void UiRenderer::Impl::drawNode(Engine& engine, const UiNode& n, float scale, bool styled) {
    const SceneObject& o = *n.object;
    if (n.clip.width() <= 0 || n.clip.height() <= 0) return;
    const UiBox& clip = n.clip;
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
            if (id) {
                startPiece(id, clip).AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)), v2(r.x0, r.y0),
                                         v2(r.x1, r.y1), v2(uv0.x + offset.x, uv0.y + offset.y),
                                         v2(uv0.x + (uv1.x - uv0.x) * u1 + offset.x, uv1.y + offset.y), toU32(c));
                endPiece(UiProgram::Textured, id, clip);
            } else if (styled && (r.width() < width * 0.9f || r.height() < height * 0.9f)) {
                drawPanel(r, c, scale, pressed, clip);  // panels and faces in the game's style
            } else if (r.width() * r.height() >= kSolidMinShare * width * height) {
                // In styled canvases the dimming of the whole screen behind a panel.
                solidRect({r.x0, r.y0, r.x1, r.y1}, toU32(c), clip);
            } else {
                fill(UiProgram::Plain, {r.x0, r.y0, r.x1, r.y1}, toU32(c), clip);
            }
        }
    }
    if (const Slider* s = o.getComponent<Slider>(); s && s->enabled()) drawSlider(*s, n);
    if (const Joystick* j = o.getComponent<Joystick>(); j && j->enabled()) {
        drawJoystick(engine, *j, n);
        drawKeyCap(joystickLabel(engine.input(), *j), n, scale);
    }
    if (const Text* t = o.getComponent<Text>(); t && t->enabled()) drawText(*t, n, scale);
    if (const HoldButton* hb = o.getComponent<HoldButton>(); hb && hb->enabled())
        drawKeyCap(engine.input().controlLabel(hb->key, hb->axis, hb->direction), n, scale);
}

void UiRenderer::Impl::drawPanel(const UiBox& r, const Color& c, float scale, bool pressed, const UiBox& clip) {
    // A panel or a button face: rounded corners, a soft shadow under it (gone while it is held
    // down, when it sits a little lower), a light upper half on buttons and a thin darker rim.
    // The shadow is four layers, each a step larger and fainter, lifted a little below the face.
    const float rounding = std::min(kPanelRounding * scale, 0.5f * std::min(r.width(), r.height()));
    const float drop = pressed ? 2 * scale : 0;
    const float x0 = r.x0, y0 = r.y0 + drop, x1 = r.x1, y1 = r.y1 + drop;
    const float w = x1 - x0, h = y1 - y0;
    const bool shadow = !pressed && c.a > 0.3f;
    const float step = 1.5f * scale, lift = shadow ? 3 * scale : 0;
    PanelVertex v{};
    v.rect[0] = x0, v.rect[1] = y0, v.rect[2] = x1, v.rect[3] = y1;
    v.radii[0] = listRadius(rounding, w, h);
    // The gloss (upper half, top corners rounded) is only on button-sized faces; on a tall panel
    // its edge would cut the panel's rows in two.
    const bool gloss = r.height() >= 12 * scale && r.height() <= 96 * scale;
    const float glossH = h * 0.5f;
    {
        float g = std::min({rounding, 0.5f * std::fabs(w) - 1, std::fabs(glossH) - 1});
        v.radii[1] = g < 0.5f ? 0.f : g;
    }
    v.radii[2] = listRadius(rounding, w - 1, h - 1);
    v.radii[3] = std::max(1.f, scale);
    v.extra[0] = lift;
    v.extra[1] = step;
    v.extra[2] = gloss ? static_cast<float>((toU32({1, 1, 1, 0.10f * c.a}) >> IM_COL32_A_SHIFT) & 0xFF) / 255.f : 0.f;
    v.face = toU32(c);
    v.rim = toU32({c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, 0.5f * c.a});
    ImU32 shade = 0;
    if (shadow)
        for (int i = 1; i <= kShadowLayers; ++i) {
            const float alpha = 0.07f * c.a * static_cast<float>(kShadowLayers + 1 - i) / kShadowLayers;
            shade |= ((toU32({0, 0, 0, alpha}) >> IM_COL32_A_SHIFT) & 0xFF) << (8 * (i - 1));
        }
    v.shade = shade;
    // The quad reaches a pixel past the outermost layer (its soft edge).
    const float reach = (shadow ? step * kShadowLayers : 0) + 1;
    const ImVec4 box{x0 - reach, std::min(y0 - 1, y0 + lift - reach), x1 + reach, y1 + lift + reach};
    // Away from its edges a face is one colour (two, with the gloss): there plain fills do, drawn
    // without blending when the face is opaque, and the per-pixel program only draws the frame.
    // Along a straight side every term is settled a little way in (the rim's width and its soft
    // edge; at the top, where the lifted shadow starts); only the corners need the radius. So the
    // plain part is a cross: the middle column between the corners, and the side bands between
    // them, cut at the gloss's lower edge, which keeps a thin strip of the program.
    const float side = 1 + 0.5f * v.radii[3] + 0.5f;
    const float top = std::max(side, lift - step + 1), bottom = side;
    const float corner = std::max({v.radii[0], v.radii[1], v.radii[2]}) + side;
    const float mid = (y0 + y1) * 0.5f;
    // Every piece costs the rasteriser its setup and the part-covered blocks along its edges, so a
    // face that still needs blending is only cut up when its inside is large; an opaque one saves
    // the blending and the dimming under it as well.
    const bool opaqueFace = ((v.face >> IM_COL32_A_SHIFT) & 0xFF) == 0xFF;
    const float plainArea = (w - 2 * side) * (h - top - bottom);
    if (w < 2 * corner + 8 || h < top + bottom + 8 || (!opaqueFace && plainArea < kSplitMinArea)) {
        panelQuad(v, box, clip);
        return;
    }
    // The colour the program gives the inside: the shadow layers, the face and the gloss, each
    // over the last.
    float acc[4] = {0, 0, 0, 0};
    const auto over = [&acc](float r, float g, float b, float a) {
        acc[0] = r * a + acc[0] * (1 - a);
        acc[1] = g * a + acc[1] * (1 - a);
        acc[2] = b * a + acc[2] * (1 - a);
        acc[3] = a + acc[3] * (1 - a);
    };
    const auto channel = [](ImU32 c, int shift) { return static_cast<float>((c >> shift) & 0xFF) / 255.f; };
    for (int i = kShadowLayers - 1; i >= 0; --i) over(0, 0, 0, channel(v.shade, 8 * i));
    over(channel(v.face, IM_COL32_R_SHIFT), channel(v.face, IM_COL32_G_SHIFT), channel(v.face, IM_COL32_B_SHIFT),
         channel(v.face, IM_COL32_A_SHIFT));
    const float under[4] = {acc[0], acc[1], acc[2], acc[3]};
    if (gloss) over(1, 1, 1, v.extra[2]);
    const auto packed = [](const float* p) {
        const float a = p[3];
        if (a <= 0) return ImU32{0};
        const auto ch = [](float x) { return static_cast<ImU32>(std::lround(std::clamp(x, 0.f, 1.f) * 255)); };
        return IM_COL32(ch(p[0] / a), ch(p[1] / a), ch(p[2] / a), ch(a));
    };
    const ImU32 upperColor = packed(acc), lowerColor = packed(under);

    // A grid on every boundary; each cell is plain (its colour) or drawn by the program. Cells in
    // a row join while they are of one kind, and a run joins the one right above it when they
    // match, so a panel is a handful of quads.
    const float xs[] = {box.x, x0 + side, x0 + corner, x1 - corner, x1 - side, box.z};
    const float bandTop = y0 + std::max(corner, top), bandBottom = y1 - corner;
    float ys[] = {box.y, y0 + top, bandTop, bandBottom, y1 - bottom, box.w, mid - 1, mid + 1};
    const size_t rows = gloss ? 8 : 6;
    std::sort(ys, ys + rows);
    // A cell's kind: the program, else its colour.
    constexpr uint64_t kProgram = ~uint64_t{0};
    const auto kind = [&](float cx, float cy) -> uint64_t {
        const bool column = cx > xs[2] && cx < xs[3] && cy > y0 + top && cy < y1 - bottom;
        const bool bands = cx > xs[1] && cx < xs[4] && cy > bandTop && cy < bandBottom;
        if (!column && !bands) return kProgram;
        if (gloss && cy > mid - 1 && cy < mid + 1) return kProgram;
        return gloss && cy < mid ? upperColor : lowerColor;
    };
    struct Run {
        ImVec4 r;
        uint64_t kind;
    };
    Run runs[40];  // at most five per row of seven
    size_t count = 0;
    for (size_t j = 0; j + 1 < rows; ++j) {
        if (ys[j + 1] <= ys[j]) continue;
        Run row[5];
        size_t inRow = 0;
        const float cy = 0.5f * (ys[j] + ys[j + 1]);
        for (size_t i = 0; i < 5; ++i) {
            const uint64_t k = kind(0.5f * (xs[i] + xs[i + 1]), cy);
            if (inRow > 0 && row[inRow - 1].kind == k) row[inRow - 1].r.z = xs[i + 1];
            else row[inRow++] = {{xs[i], ys[j], xs[i + 1], ys[j + 1]}, k};
        }
        // A run right under one of its kind and width lengthens that one instead.
        for (size_t n = 0; n < inRow; ++n) {
            Run* up = nullptr;
            for (size_t a = 0; a < count && !up; ++a)
                if (runs[a].r.w == ys[j] && runs[a].kind == row[n].kind && runs[a].r.x == row[n].r.x && runs[a].r.z == row[n].r.z)
                    up = &runs[a];
            if (up) up->r.w = ys[j + 1];
            else runs[count++] = row[n];
        }
    }
    // The plain parts first: they are apart from the program's, which then stay one batch.
    for (size_t n = 0; n < count; ++n) {
        const auto col = static_cast<ImU32>(runs[n].kind);
        const ImU32 alpha = (col >> IM_COL32_A_SHIFT) & 0xFF;
        if (runs[n].kind != kProgram && alpha > 0) fill(alpha == 255 ? UiProgram::Opaque : UiProgram::Plain, runs[n].r, col, clip);
    }
    for (size_t n = 0; n < count; ++n)
        if (runs[n].kind == kProgram) panelQuad(v, runs[n].r, clip);
}

void UiRenderer::Impl::drawText(const Text& t, const UiNode& n, float scale) {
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
    ImDrawList& dl = startPiece(0, n.clip);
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
    endPiece(UiProgram::Textured, 0, n.clip);
}

void UiRenderer::Impl::drawSlider(const Slider& s, const UiNode& n) {
    const UiBox& r = n.rect;
    if (r.width() <= 0 || r.height() <= 0) return;
    const float range = s.maxValue - s.minValue;
    const float t = range != 0 ? std::clamp((s.value() - s.minValue) / range, 0.f, 1.f) : 0.f;
    const bool live = controlLive(s, n);
    const float a = n.alpha * (live ? 1.f : 0.6f);
    const float cy = (r.y0 + r.y1) * 0.5f, half = r.height() * 0.2f;
    const float hx = r.x0 + r.width() * t, hw = r.height() * 0.35f;
    ImDrawList& dl = startPiece(0, n.clip);
    dl.AddRectFilled(v2(r.x0, cy - half), v2(r.x1, cy + half), toU32({0.2f, 0.2f, 0.2f, 0.9f * a}), half);
    const Color fill = live ? Color{0.95f, 0.7f, 0.1f, a} : Color{0.6f, 0.6f, 0.6f, a};
    if (hx > r.x0) dl.AddRectFilled(v2(r.x0, cy - half), v2(hx, cy + half), toU32(fill), half);
    dl.AddRectFilled(v2(hx - hw, r.y0), v2(hx + hw, r.y1), toU32({1, 1, 1, a}), hw * 0.5f);
    endPiece(UiProgram::Plain, 0, n.clip);
}

void UiRenderer::Impl::drawKeyCap(const std::string& label, const UiNode& n, float scale) {
    if (label.empty() || n.alpha <= 0) return;
    // A small cap in the control's top right corner names its key or controller button.
    const float px = std::max(11.f, 15 * scale);
    ImFont* font = fontFor(px);
    const ImVec2 size = font->CalcTextSizeA(px, FLT_MAX, 0, label.c_str());
    const float pad = 3 * scale;
    const float x1 = n.rect.x1 - pad, y0 = n.rect.y0 + pad;
    const float x0 = x1 - size.x - 2 * pad, y1 = y0 + size.y + pad;
    ImDrawList& dl = startPiece(0, n.clip);
    dl.AddRectFilled(v2(x0, y0), v2(x1, y1), toU32({0, 0, 0, 0.55f * n.alpha}), 3 * scale);
    dl.AddText(font, px, v2(std::round(x0 + pad), std::round(y0 + pad * 0.5f)), toU32({1, 0.9f, 0.5f, n.alpha}),
               label.c_str());
    endPiece(UiProgram::Textured, 0, n.clip);
}

void UiRenderer::Impl::drawJoystick(Engine& engine, const Joystick& j, const UiNode& n) {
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
    // The discs are plain fills; only the ring (a line of the atlas's baked widths) needs the
    // textured program.
    startPiece(0, n.clip).AddCircleFilled(v2(cx, cy), radius, toU32(pad), 48);
    endPiece(UiProgram::Plain, 0, n.clip);
    startPiece(0, n.clip).AddCircle(v2(cx, cy), radius, toU32({knob.r, knob.g, knob.b, knob.a * 0.6f}), 48, 2);
    endPiece(UiProgram::Textured, 0, n.clip);
    if (knobRadius > 0) {
        startPiece(0, n.clip).AddCircleFilled(v2(cx + k.x * travel, cy - k.y * travel), knobRadius, toU32(knob), 32);
        endPiece(UiProgram::Plain, 0, n.clip);
    }
}

void UiRenderer::Impl::drawOverlay(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    ImFont* font = fontFor(kOverlaySize);
    float w = 0;
    for (auto& l : lines) w = std::max(w, font->CalcTextSizeA(kOverlaySize, FLT_MAX, 0, l.c_str()).x);
    const UiBox box = overlayBox(static_cast<int>(width), static_cast<int>(height), w, lines.size());
    const float pad = (box.width() - w) / 2;
    const UiBox screen{0, 0, width, height};
    ImDrawList& dl = startPiece(0, screen);
    dl.AddRectFilled(v2(box.x0, box.y0), v2(box.x1, box.y1), IM_COL32(0, 0, 0, 160), 4);
    float y = box.y0 + pad;
    for (auto& l : lines) {
        dl.AddText(font, kOverlaySize, v2(box.x0 + pad, y), IM_COL32(255, 255, 255, 255), l.c_str());
        y += kOverlaySize;
    }
    endPiece(UiProgram::Textured, 0, screen);
}

void UiRenderer::Impl::render() {
    if (batchCount == 0) return;
    // Large fills become triangles now that every hole in them is known.
    for (auto [bi, ri] : solidRects) {
        const SolidRect& sr = batches[bi].rects[ri];
        std::vector<ImVec4> parts{sr.rect}, next;
        for (const ImVec4& h : sr.holes) {
            next.clear();
            for (const ImVec4& p : parts) {
                if (h.x >= p.z || h.z <= p.x || h.y >= p.w || h.w <= p.y) {
                    next.push_back(p);
                    continue;
                }
                // What is left of p around the hole: the bands above and below, then left and right.
                const float y0 = std::max(p.y, h.y), y1 = std::min(p.w, h.w);
                if (p.y < h.y) next.push_back({p.x, p.y, p.z, h.y});
                if (h.w < p.w) next.push_back({p.x, h.w, p.z, p.w});
                if (p.x < h.x) next.push_back({p.x, y0, h.x, y1});
                if (h.z < p.z) next.push_back({h.z, y0, p.z, y1});
            }
            parts.swap(next);
        }
        const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
        for (const ImVec4& r : parts) {
            const auto base = static_cast<uint32_t>(vertices.size());
            const ImVec2 corners[] = {{r.x, r.y}, {r.z, r.y}, {r.z, r.w}, {r.x, r.w}};
            for (const ImVec2& c : corners) vertices.push_back({c, uv, sr.color});
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) batches[bi].indices.push_back(base + i);
        }
    }
    allIndices.clear();
    allPanels.clear();
    std::vector<std::pair<size_t, size_t>> ranges(batchCount);  // first, count in its own array
    for (size_t i = 0; i < batchCount; ++i) {
        const Batch& b = batches[i];
        if (b.program == UiProgram::Panel) {
            ranges[i] = {allPanels.size(), b.panels.size()};
            allPanels.insert(allPanels.end(), b.panels.begin(), b.panels.end());
        } else {
            ranges[i] = {allIndices.size(), b.indices.size()};
            allIndices.insert(allIndices.end(), b.indices.begin(), b.indices.end());
        }
    }

    // The state the interface draws with; what it changes is put back afterwards.
    GLint lastProgram = 0, lastTexture = 0, lastActive = 0, lastVao = 0, lastBuffer = 0;
    GLint lastBlend[4] = {0, 0, 0, 0}, lastScissor[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_CURRENT_PROGRAM, &lastProgram);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &lastActive);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &lastTexture);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &lastVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &lastBuffer);
    glGetIntegerv(GL_BLEND_SRC_RGB, &lastBlend[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &lastBlend[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &lastBlend[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &lastBlend[3]);
    glGetIntegerv(GL_SCISSOR_BOX, lastScissor);
    const GLboolean blend = glIsEnabled(GL_BLEND), cull = glIsEnabled(GL_CULL_FACE), depth = glIsEnabled(GL_DEPTH_TEST),
                    stencil = glIsEnabled(GL_STENCIL_TEST), scissor = glIsEnabled(GL_SCISSOR_TEST);

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    const float toClip[4] = {2 / width, -2 / height, -1, 1};
    glUseProgram(texturedProgram);
    glUniform4fv(texturedToClip, 1, toClip);
    glUniform1i(texturedSampler, 0);
    glUseProgram(plainProgram);
    glUniform4fv(plainToClip, 1, toClip);
    glUseProgram(panelProgram);
    glUniform4fv(panelToClip, 1, toClip);

    if (!allIndices.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, listVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ImDrawVert)), vertices.data(),
                     GL_STREAM_DRAW);
        glBindVertexArray(listVao);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(allIndices.size() * sizeof(uint32_t)),
                     allIndices.data(), GL_STREAM_DRAW);
    }
    if (!allPanels.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, panelVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(allPanels.size() * sizeof(PanelVertex)),
                     allPanels.data(), GL_STREAM_DRAW);
    }

    const int fbHeight = static_cast<int>(height);
    std::optional<UiProgram> current;
    GLuint boundTexture = 0;
    for (size_t i = 0; i < batchCount; ++i) {
        const Batch& b = batches[i];
        const auto [first, count] = ranges[i];
        if (count == 0) continue;
        // The scissor as the list's own renderer set it (whole pixels, bottom-left origin).
        const ImVec4& c = b.clip;
        if (c.z <= c.x || c.w <= c.y) continue;
        glScissor(static_cast<GLint>(c.x), static_cast<GLint>(static_cast<float>(fbHeight) - c.w),
                  static_cast<GLsizei>(c.z - c.x), static_cast<GLsizei>(c.w - c.y));
        if (current != b.program) {
            current = b.program;
            if (b.program == UiProgram::Panel) {
                glUseProgram(panelProgram);
                glBindVertexArray(panelVao);
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glUseProgram(b.program == UiProgram::Textured ? texturedProgram : plainProgram);
                glBindVertexArray(listVao);
                if (b.program == UiProgram::Opaque) {
                    glDisable(GL_BLEND);
                } else {
                    glEnable(GL_BLEND);
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                }
            }
        }
        if (b.program == UiProgram::Panel) {
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
        } else {
            if (b.program == UiProgram::Textured && b.texture != boundTexture) {
                glBindTexture(GL_TEXTURE_2D, b.texture);
                boundTexture = b.texture;
            }
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(first * sizeof(uint32_t)));
        }
    }

    glUseProgram(static_cast<GLuint>(lastProgram));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(lastTexture));
    glActiveTexture(static_cast<GLenum>(lastActive));
    glBindVertexArray(static_cast<GLuint>(lastVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(lastBuffer));
    glBlendFuncSeparate(static_cast<GLenum>(lastBlend[0]), static_cast<GLenum>(lastBlend[1]),
                        static_cast<GLenum>(lastBlend[2]), static_cast<GLenum>(lastBlend[3]));
    glScissor(lastScissor[0], lastScissor[1], lastScissor[2], lastScissor[3]);
    const auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_BLEND, blend);
    set(GL_CULL_FACE, cull);
    set(GL_DEPTH_TEST, depth);
    set(GL_STENCIL_TEST, stencil);
    set(GL_SCISSOR_TEST, scissor);
}

UiRenderer::UiRenderer(const std::filesystem::path& fontFile) : impl_(std::make_unique<Impl>()) {
    impl_->fontFile = fontFile;
}

UiRenderer::~UiRenderer() {
    if (!impl_->context) return;
    ImGui::SetCurrentContext(impl_->context);
    impl_->textures.clear();
    impl_->releaseGl();
    IM_DELETE(impl_->scratch);
    ImGui::DestroyContext(impl_->context);
}

void UiRenderer::draw(Engine& engine, int width, int height, const std::vector<std::string>& overlay) {
    if (width <= 0 || height <= 0) return;
    impl_->ensureContext(engine);
    ImGui::SetCurrentContext(impl_->context);
    if (impl_->fontMissing && !impl_->fontReported) {
        engine.log().write("UI font " + impl_->fontFile.string() + " could not be loaded; using the built-in one");
        impl_->fontReported = true;
    }
    if (!impl_->drawable) return;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = v2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = v2(1, 1);
    io.DeltaTime = static_cast<float>(Engine::kFrameTime);
    ImGui::NewFrame();  // sets up the shared data the lists shape with (white texel, tessellation)
    impl_->width = static_cast<float>(width);
    impl_->height = static_cast<float>(height);
    impl_->vertices.clear();
    impl_->batchCount = 0;
    impl_->solidRects.clear();
    const UiLayout layout = layoutUi(engine, width, height);
    for (auto& c : layout.canvases)
        for (auto& n : c.nodes) impl_->drawNode(engine, n, layout.scale, c.canvas && c.canvas->styled);
    impl_->drawOverlay(overlay);
    ImGui::Render();
    impl_->render();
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
