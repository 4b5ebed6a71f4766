// The 3D view. Per frame: gather the active shapes (large planes cut into tiles), cameras, sun and
// look; redraw the shadow map around the first drawn camera's view when a caster moved visibly,
// the light turned or the view target drifted away; then per camera clear, draw the opaque shapes
// grouped by program, shape and texture, the sky where they left the clear, and the see-through
// ones far to near, skipping shapes whose bounding sphere is out of view (and a model's near or
// far version, by its size on screen). Every few draws the queue is flushed, so that a software
// rasteriser shades while the rest is still being sent. Cameras below the highest one that clears
// to the sky are skipped: that clear would cover them.
//
// Only shapes whose light-space footprint meets another shape's get the shadow lookup, and level
// planes are cut into the rectangles shadows fall on and the rest, so the lookup runs on little
// more of the ground (most of the screen) than the shadows cover. When the resolution is scaled,
// the cameras draw into an offscreen target that is filtered up into the framebuffer at the end.
//
// The content's convention: a camera looks along its +Z with +Y up and +X to the right of the
// screen. Seen that way the world is mirrored against GL's, so the view flips Z and the camera
// passes treat clockwise triangles as front faces.
//
// GL state on return (what the UI renderer can rely on): depth test off, depth writes on,
// blending off, face culling off, front faces counter-clockwise, no program, vertex array or
// texture bound, texture unit 0 active, the framebuffer that was bound on entry still bound and
// the viewport covering the whole `width` x `height`.
#include "platform/display/scene_renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/display/gl.h"
#include "platform/display/scene_particles.h"
#include "platform/display/scene_shaders.h"
#include "platform/display/scene_shapes.h"
#include "platform/display/scene_sky.h"
#include "platform/display/scene_upscale.h"
#include "platform/display/textures.h"
#include "platform/engine.h"
#include "platform/settings_store.h"

namespace bh {
namespace {

constexpr int kShapeKinds = 5;
constexpr int kShadowSize = 1024;
constexpr float kShadowHalfExtent = 24;   // metres around the view target the shadow map covers
constexpr float kShadowDepth = 250;       // metres of the light's view volume
constexpr float kViewTargetDistance = 14; // metres ahead of the camera the shadows centre on
constexpr float kShadowRecentre = 2;      // metres the view target may drift before the map follows it
constexpr float kHugeRadius = 40;         // metres: shapes this big (the ground) are drawn after the rest
constexpr float kTileSize = 25;           // metres: planes larger than this are drawn in tiles of at most this
constexpr float kShadowCell = 2.5f;       // metres: the grid on which the ground is split into shadowed or not
constexpr int kMaxTilesPerSide = 16;
constexpr float kSmallPart = 0.1f;        // of a model's largest side: pieces smaller cast no shadow
constexpr float kSmallCaster = 0.25f;     // metres: models whose bounding sphere is smaller cast no shadow
// Pixels of the drawn image: a model with a far version whose bounding sphere's radius is seen
// smaller than this is drawn with that version (what it leaves out is a pixel or two across there).
constexpr float kFarPixels = 40;
constexpr int kMinScale = 50, kMaxScale = 100;  // percent of the window's resolution
constexpr int kTimerSlots = 4;            // frames of timer queries in flight
constexpr int kDrawsPerFlush = 8;         // camera pass draws queued before they are handed to the rasteriser
// Automatic scale: one frame in this many is finished before the 3D view and once shown, and timed.
constexpr int kScaleSampleEvery = 10;
const Color kDefaultSky{0.55f, 0.73f, 0.9f, 1};

// One shape's buffers.
struct GpuShape {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
};

// One part of a model, uploaded once: its mesh among the renderer's and what bounds it.
struct ModelPart {
    int mesh = 0;
    Vec3 centre{0}, half{0};  // box around the part, in the model's space
    Vec4 color{1};            // the material's base colour
    bool tinted = false;      // drawn in the MeshRenderer's colour times `color`
    bool castShadows = true;  // false for the merged small pieces
    int lod = 0;              // a Lod: which views of the model draw it
};

// Which views draw a model's part: every one, or, for a model with a far version, the near or
// the far ones. Shadows are cast by the far version where there is one.
enum Lod { kEveryLod = 0, kNearLod = 1, kFarLod = 2 };

// A shape (or one tile of a large plane, or a model's part) to draw this frame.
struct Item {
    int shape = 0;  // the mesh: a unit shape below kShapeKinds, else a model's part
    int source = 0;  // which MeshRenderer of the frame it comes from
    Mat4 model{1};
    glm::mat3 normalMatrix{1};
    Vec4 color{1};
    Vec4 uvTransform{1, 1, 0, 0};
    GLuint texture = 0;
    bool castShadows = true;
    bool huge = false;      // drawn after the rest of the opaque shapes
    bool shadowed = false;  // gets the shadow lookup this frame
    Vec3 centre{0};         // bounding sphere in world space, for skipping what is out of view
    float radius = 0;
    Vec3 boxCentre{0}, boxHalf{0.5f};  // the box around the mesh in its own space (the unit box for shapes)
    int lod = kEveryLod;    // of the model part
    Vec3 lodCentre{0};      // the whole model's bounding sphere, in world space, for choosing its version
    float lodRadius = 0;
};

// The sun as the shaders use it.
struct Sun {
    Vec3 direction{0, -1, 0};  // the way the light travels
    Vec3 color{1};
    bool shadows = false;
};

// A caster's footprint in the shadow map's clip space (-1..1): the square around its bounding
// sphere. Only what lies inside some other shape's footprint can be in its shadow.
struct Footprint {
    float x = 0, y = 0, r = 0;
    const Item* item = nullptr;  // the caster
    int source = -1;  // a shape does not shadow itself where it faces the light
    bool meets(const Footprint& o) const { return std::abs(x - o.x) <= r + o.r && std::abs(y - o.y) <= r + o.r; }
};

Vec4 toVec(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// The six planes (inward normals) of the view volume of `viewProj`.
std::array<Vec4, 6> frustumPlanes(const Mat4& viewProj) {
    const Mat4 t = glm::transpose(viewProj);
    std::array<Vec4, 6> planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (auto& p : planes) p /= glm::length(Vec3(p));
    return planes;
}

bool inView(const std::array<Vec4, 6>& planes, const Item& item) {
    for (const auto& p : planes)
        if (glm::dot(Vec3(p), item.centre) + p.w < -item.radius) return false;
    return true;
}

// A caster as it went into the shadow map.
struct DrawnCaster {
    int shape = 0;
    Mat4 model{1};
};

// Moved by more than about a centimetre (a quarter of a shadow texel): the map must be redrawn.
// Less is the jitter of a body resting on its wheels, which no shadow shows.
bool movedVisibly(const Mat4& a, const Mat4& b) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row)
            if (std::abs(a[col][row] - b[col][row]) > 0.01f) return true;
    return false;
}

int variantIndex(bool shadowed, bool textured, bool surfaced) {
    return (surfaced ? 4 : 0) + (shadowed ? 2 : 0) + (textured ? 1 : 0);
}
// Model parts (the meshes after the unit shapes) get the program with vertex colours and highlights.
int variantOf(const Item& item) { return variantIndex(item.shadowed, item.texture != 0, item.shape >= kShapeKinds); }

// The part x0..x1, z0..z1 of a plane item's unit square as an item of its own, with its share of
// the texture (the plane's u runs with x, its v against z).
Item planePart(const Item& plane, float x0, float x1, float z0, float z1) {
    const float sx = glm::length(Vec3(plane.model[0])), sz = glm::length(Vec3(plane.model[2]));
    const float fx = x1 - x0, fz = z1 - z0, cx = 0.5f * (x0 + x1), cz = 0.5f * (z0 + z1);
    const Vec2 repeat(plane.uvTransform.x, plane.uvTransform.y), offset(plane.uvTransform.z, plane.uvTransform.w);
    Item part = plane;
    part.model = plane.model * glm::translate(Mat4(1), Vec3(cx, 0, cz)) * glm::scale(Mat4(1), Vec3(fx, 1, fz));
    part.uvTransform = {repeat.x * fx, repeat.y * fz, offset.x + repeat.x * (x0 + 0.5f), offset.y + repeat.y * (0.5f - z1)};
    part.centre = Vec3(part.model[3]);
    part.radius = 0.5f * std::hypot(sx * fx, sz * fz) + 0.5f * glm::length(Vec3(plane.model[1]));
    return part;
}

// Cuts a plane item into nx x nz equal tiles that together draw the same.
void cutPlane(const Item& plane, int nx, int nz, std::vector<Item>& out) {
    const float fx = 1.0f / static_cast<float>(nx), fz = 1.0f / static_cast<float>(nz);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nz; ++j) {
            const float x0 = -0.5f + static_cast<float>(i) * fx, z0 = -0.5f + static_cast<float>(j) * fz;
            out.push_back(planePart(plane, x0, x0 + fx, z0, z0 + fz));
        }
}

int tilesAlong(float size, float tile) { return std::clamp(static_cast<int>(std::ceil(size / tile)), 1, kMaxTilesPerSide); }

ShapeInstance instanceOf(const Item& item) {
    ShapeInstance in;
    std::memcpy(in.model, glm::value_ptr(item.model), sizeof in.model);
    std::memcpy(in.normalMatrix, glm::value_ptr(item.normalMatrix), sizeof in.normalMatrix);
    std::memcpy(in.color, glm::value_ptr(item.color), sizeof in.color);
    std::memcpy(in.uvTransform, glm::value_ptr(item.uvTransform), sizeof in.uvTransform);
    return in;
}

// Points the bound vertex array's per-instance attributes at instance `first` of the buffer bound
// to GL_ARRAY_BUFFER.
void pointInstances(size_t first) {
    const auto stride = static_cast<GLsizei>(sizeof(ShapeInstance));
    const auto at = [&](size_t offset) { return reinterpret_cast<void*>(first * sizeof(ShapeInstance) + offset); };
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(kInstanceModelLocation + c, 4, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(ShapeInstance, model) + c * 4 * sizeof(float)));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(kInstanceNormalLocation + c, 3, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(ShapeInstance, normalMatrix) + c * 3 * sizeof(float)));
    glVertexAttribPointer(kInstanceColorLocation, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(ShapeInstance, color)));
    glVertexAttribPointer(kInstanceUvLocation, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(ShapeInstance, uvTransform)));
}

}  // namespace

struct SceneRenderer::Impl {
    bool ready = false;
    bool failed = false;  // the programs would not build: only the sky is drawn
    std::array<SceneProgram, 8> shapePrograms{};  // by variantIndex
    SceneProgram depthProgram;
    std::vector<GpuShape> shapes;  // the unit shapes, then every model part drawn so far
    std::map<const Model*, std::pair<std::shared_ptr<const Model>, std::vector<ModelPart>>> models;
    ParticleDrawer particles;
    SkyDrawer skyDrawer;
    bool modelsSkipped = false;  // the last gathering came before the first upload and left models out
    // Per-instance data of the camera passes and of the shadow pass, refilled when drawn.
    GLuint instanceBuffer = 0, shadowInstanceBuffer = 0;
    std::vector<ShapeInstance> instances;
    // The shadow map, drawn into and sampled by the camera passes as it is. (A copy for them to
    // sample, so that sampling would not wait for the depth target, took 2 MB of driver memory and
    // measured no faster, also with the map redrawn every frame.)
    GLuint shadowFbo = 0, shadowTexture = 0;
    TextureCache textures{TextureUse::Scene};
    RenderStats stats;

    // The shadow map as last drawn: what went into it, its matrix and where its casters lie.
    bool shadowValid = false;
    std::vector<DrawnCaster> drawnCasters;
    Vec3 shadowCentre{0}, shadowSunDir{0};
    Mat4 shadowViewProj{1};
    std::vector<Footprint> casterFootprints;

    // The offscreen target of a scaled frame.
    ScaledView scaledView;

    // Resolution: the store or the override decides; automatic scaling watches the pass times.
    bool automaticAllowed = false;
    int scaleOverride = -1;
    RenderScaleChooser chooser;
    int framesToSample = kScaleSampleEvery;
    bool sampleOpen = false;  // this frame is timed from sampleStart until it is shown
    std::chrono::steady_clock::time_point sampleStart;

    // Timer queries: a ring of frames, each with a shadow and a main pass query.
    bool timersMade = false;
    std::array<std::array<GLuint, 2>, kTimerSlots> timers{};
    std::array<std::array<bool, 2>, kTimerSlots> timerPending{};
    int timerSlot = 0;
    double lastShadowMs = -1, lastMainMs = -1;

    // Frame data, kept to reuse the allocations.
    std::vector<Item> items;
    std::vector<Item> fineTiles;  // pieces of the level planes shadows fall on: in the shadows or not
    std::vector<const Item*> cutPlanes;  // the planes those pieces replace
    std::vector<uint8_t> cells;          // scratch: where on a plane shadows fall
    std::vector<const Item*> opaque, seeThrough, ordered, seeThroughDrawn;
    std::vector<Camera*> cameras;
    std::vector<uint32_t> drawnStamp;  // per source: the camera pass that last drew it
    uint32_t pass = 0;
    int drawsSinceFlush = 0;

    ~Impl() { release(); }

    bool init(Log& log);
    void release();
    void gather(Engine& engine, const SceneLook*& look, const DirectionalLight*& light);
    void addItem(const Item& item);
    int chooseScale(Engine& engine, bool& automatic);
    void readTimers();
    void beginTimer(int which);
    void endTimer();
    void shadowPass(const Sun& sun, const Camera& mainCamera);
    bool shadowFalls(const Item& item) const;
    bool shadowCellsOnPlane(const Item& plane, const Vec3& light, int nx, int nz, std::vector<uint8_t>& cells) const;
    void markShadowed(const Sun& sun);
    void drawCamera(const Camera& camera, bool firstDrawn, int width, int height, float aspect, const Color& sky,
                    const SceneLook* look, const Sun& sun);
    void uploadInstances(GLuint buffer, const std::vector<const Item*>& list);
    void drawRuns(const std::vector<const Item*>& list, size_t base, int& boundProgram, int& boundShape,
                  GLuint& boundTexture);
    int upload(const ShapeMesh& mesh);
    const std::vector<ModelPart>& partsOf(const std::shared_ptr<Model>& model);
};

int SceneRenderer::Impl::upload(const ShapeMesh& mesh) {
    GpuShape g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(ShapeVertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(ShapeVertex));
    vertexAttribute(0, 3, GL_FLOAT, stride, offsetof(ShapeVertex, px));
    vertexAttribute(1, 3, GL_FLOAT, stride, offsetof(ShapeVertex, nx));
    vertexAttribute(2, 2, GL_FLOAT, stride, offsetof(ShapeVertex, u));
    vertexAttribute(kVertexColorLocation, 4, GL_UNSIGNED_BYTE, stride, offsetof(ShapeVertex, color));
    vertexAttribute(kVertexSurfaceLocation, 2, GL_UNSIGNED_BYTE, stride, offsetof(ShapeVertex, surface));
    // The per-instance attributes advance once per shape drawn; where they point is set per draw.
    for (GLuint a = kInstanceModelLocation; a <= kInstanceUvLocation; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.count = static_cast<GLsizei>(mesh.indices.size());
    shapes.push_back(g);
    return static_cast<int>(shapes.size()) - 1;
}

// A model's parts, uploaded the first time it is drawn and kept (with the model) from then on.
// Primitives that draw alike (same colour, same paint) are merged into one mesh, so a model costs
// a draw per material rather than one per piece; the small pieces (bolts, rods, teeth: less than
// kSmallPart of the model's largest side) go into meshes of their own that cast no shadow, since
// their shadows are too small to see and would still cost a pass over their triangles. A far
// version's parts come after the near ones, marked as such.
const std::vector<ModelPart>& SceneRenderer::Impl::partsOf(const std::shared_ptr<Model>& model) {
    auto it = models.find(model.get());
    if (it != models.end()) return it->second.second;
    const Vec3 size = model->boundsMax - model->boundsMin;
    const float small = kSmallPart * std::max({size.x, size.y, size.z});
    struct Group {
        ModelPart part;
        ShapeMesh mesh;
        Vec3 lo{std::numeric_limits<float>::max()}, hi{-std::numeric_limits<float>::max()};
    };
    std::vector<Group> groups;
    const auto add = [&](const Model::Primitive& p, int lod) {
        if (p.positions.empty() || p.indices.empty()) return;
        Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (const Vec3& v : p.positions) lo = glm::min(lo, v), hi = glm::max(hi, v);
        const Vec3 extent = hi - lo;
        const bool casts = std::max({extent.x, extent.y, extent.z}) >= small;
        const Vec4 color = toVec(p.baseColor);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
            return x.part.color == color && x.part.tinted == p.tinted && x.part.castShadows == casts && x.part.lod == lod;
        });
        if (g == groups.end()) {
            groups.emplace_back();
            g = groups.end() - 1;
            g->part.color = color;
            g->part.tinted = p.tinted;
            g->part.castShadows = casts;
            g->part.lod = lod;
        }
        ShapeMesh piece = meshOf(p);
        const auto base = static_cast<uint32_t>(g->mesh.vertices.size());
        g->mesh.vertices.insert(g->mesh.vertices.end(), piece.vertices.begin(), piece.vertices.end());
        for (uint32_t i : piece.indices) g->mesh.indices.push_back(base + i);
        g->lo = glm::min(g->lo, lo);
        g->hi = glm::max(g->hi, hi);
    };
    const bool hasFar = !model->farPrimitives.empty();
    for (const Model::Primitive& p : model->primitives) add(p, hasFar ? kNearLod : kEveryLod);
    for (const Model::Primitive& p : model->farPrimitives) add(p, kFarLod);
    std::vector<ModelPart> parts;
    for (Group& g : groups) {
        g.part.mesh = upload(g.mesh);
        g.part.centre = 0.5f * (g.lo + g.hi);
        g.part.half = 0.5f * (g.hi - g.lo);
        parts.push_back(g.part);
    }
    return models.emplace(model.get(), std::make_pair(std::shared_ptr<const Model>(model), std::move(parts)))
        .first->second.second;
}

bool SceneRenderer::Impl::init(Log& log) {
    if (ready || failed) return ready;
    try {
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t)
                for (int m = 0; m < 2; ++m)
                    shapePrograms[static_cast<size_t>(variantIndex(s, t, m))] = buildShapeProgram({s == 1, t == 1, m == 1});
        depthProgram = buildDepthProgram();
        skyDrawer.init();
        scaledView.init();
    } catch (const std::exception& e) {
        log.write(std::string("The 3D view is off: ") + e.what());
        for (auto& p : shapePrograms)
            if (p.id) glDeleteProgram(p.id);
        failed = true;
        return false;
    }
    for (const SceneProgram& p : shapePrograms) {
        glUseProgram(p.id);
        glUniform1i(p.texture, 0);
        glUniform1i(p.shadowMap, 1);
    }
    glUseProgram(0);

    shapes.clear();
    models.clear();
    for (int k = 0; k < kShapeKinds; ++k) upload(buildShape(static_cast<MeshRenderer::Shape>(k)));

    glGenBuffers(1, &instanceBuffer);
    glGenBuffers(1, &shadowInstanceBuffer);

    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // Linear filtering with comparison: each lookup blends 2 x 2 comparisons. Beyond the map's
    // edge the border's depth of 1 leaves everything lit.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete) {
        log.write("The shadow map is not supported here; drawing without shadows");
        glDeleteFramebuffers(1, &shadowFbo);
        shadowFbo = 0;
    }
    ready = true;
    return true;
}

void SceneRenderer::Impl::release() {
    textures.clear();  // loaded by the gathering, which runs before the programs are built
    if (!ready) return;
    for (auto& g : shapes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    shapes.clear();
    models.clear();
    glDeleteBuffers(1, &instanceBuffer);
    glDeleteBuffers(1, &shadowInstanceBuffer);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowTexture);
    shadowTexture = 0;
    if (timersMade)
        for (auto& slot : timers) glDeleteQueries(2, slot.data());
    for (auto& p : shapePrograms) glDeleteProgram(p.id);
    glDeleteProgram(depthProgram.id);
    skyDrawer.release();
    scaledView.release();
    ready = false;
}

void SceneRenderer::Impl::addItem(const Item& item) {
    // A large plane becomes tiles, so that the tiles out of view are skipped and only the tiles a
    // shadow can fall on get the shadow lookup.
    const float sx = glm::length(Vec3(item.model[0])), sz = glm::length(Vec3(item.model[2]));
    if (item.shape != static_cast<int>(MeshRenderer::Shape::Plane) || (sx <= kTileSize && sz <= kTileSize)) {
        items.push_back(item);
        return;
    }
    cutPlane(item, tilesAlong(sx, kTileSize), tilesAlong(sz, kTileSize), items);
}

void SceneRenderer::Impl::gather(Engine& engine, const SceneLook*& look, const DirectionalLight*& light) {
    items.clear();
    modelsSkipped = false;
    cameras.clear();
    Log& log = engine.log();
    const auto& root = engine.assets().root();
    int sources = 0;
    engine.forEachObject(
        [&](SceneObject& o) {
            for (size_t i = 0; i < o.componentCount(); ++i) {
                Component* c = o.component(i);
                if (!c || !c->activeAndEnabled()) continue;
                if (auto* mr = dynamic_cast<MeshRenderer*>(c)) {
                    Item item;
                    item.shape = std::clamp(static_cast<int>(mr->shape), 0, kShapeKinds - 1);
                    item.color = toVec(mr->color);
                    Vec2 offset{0, 0};
                    if (const Material* m = mr->material.get()) {
                        item.color *= toVec(m->color);
                        offset = m->mainTextureOffset;
                        if (m->mainTexture) item.texture = textures.get(root, m->mainTexture->path(), log);
                    }
                    item.color = glm::clamp(item.color, Vec4(0), Vec4(1));
                    if (item.color.a <= 0.001f) continue;  // fully see-through: nothing to draw
                    item.uvTransform = {mr->textureScale.x, mr->textureScale.y, offset.x, offset.y};
                    item.model = o.transform().localToWorld();
                    item.normalMatrix = glm::inverseTranspose(glm::mat3(item.model));
                    item.castShadows = mr->castShadows;
                    item.source = sources++;
                    const Vec3 axes(glm::length(Vec3(item.model[0])), glm::length(Vec3(item.model[1])),
                                    glm::length(Vec3(item.model[2])));
                    if (mr->model) {
                        // Each part in its material's colour; the paint in the renderer's colour too,
                        // with the material's texture. A model is never cut into tiles.
                        if (!ready) {  // nothing is uploaded before the programs are built
                            modelsSkipped = true;
                            continue;
                        }
                        const Item shared = item;
                        const Model& model = *mr->model;
                        const Vec3 modelCentre(item.model * Vec4(0.5f * (model.boundsMin + model.boundsMax), 1));
                        const float modelRadius = glm::length(0.5f * (model.boundsMax - model.boundsMin) * axes);
                        for (const ModelPart& part : partsOf(mr->model)) {
                            item = shared;
                            item.shape = part.mesh;
                            item.color = part.tinted ? shared.color * part.color : part.color;
                            if (!part.tinted) item.texture = 0;
                            item.boxCentre = part.centre;
                            item.boxHalf = part.half;
                            item.centre = Vec3(item.model * Vec4(part.centre, 1));
                            item.radius = glm::length(part.half * axes);
                            item.huge = item.radius > kHugeRadius;
                            // Bolts, rods and teeth: a shadow too small to see, at the cost of a draw.
                            item.castShadows =
                                shared.castShadows && part.castShadows && item.radius >= kSmallCaster;
                            item.lod = part.lod;
                            item.lodCentre = modelCentre;
                            item.lodRadius = modelRadius;
                            items.push_back(item);
                        }
                        continue;
                    }
                    // Half extents along the shape's axes (the capsule is 2 tall) bound it.
                    const float halfHeight = mr->shape == MeshRenderer::Shape::Capsule ? 1.0f : 0.5f;
                    item.boxHalf = {0.5f, halfHeight, 0.5f};
                    item.centre = Vec3(item.model[3]);
                    item.radius = 0.5f * axes.x + halfHeight * axes.y + 0.5f * axes.z;
                    item.huge = item.radius > kHugeRadius;
                    addItem(item);
                } else if (auto* cam = dynamic_cast<Camera*>(c)) {
                    cameras.push_back(cam);
                } else if (auto* l = dynamic_cast<DirectionalLight*>(c)) {
                    if (!light) light = l;
                } else if (auto* s = dynamic_cast<SceneLook*>(c)) {
                    if (!look) look = s;
                }
            }
            return true;
        },
        false);
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    if (drawnStamp.size() < static_cast<size_t>(sources)) drawnStamp.resize(static_cast<size_t>(sources), 0);
}

int SceneRenderer::Impl::chooseScale(Engine& engine, bool& automatic) {
    automatic = false;
    int asked = scaleOverride >= 0 ? scaleOverride : engine.store().getInt("renderScale", 0);
    if (asked > 0) return std::clamp(asked, kMinScale, kMaxScale);
    if (scaleOverride < 0 && !automaticAllowed) return kMaxScale;
    automatic = true;
    return chooser.scale();
}

void SceneRenderer::Impl::readTimers() {
    if (!timersMade) {
        for (auto& slot : timers) glGenQueries(2, slot.data());
        timersMade = true;
    }
    // The slot about to be reused holds the oldest queries: take their results when they are in.
    auto& slot = timers[static_cast<size_t>(timerSlot)];
    auto& pending = timerPending[static_cast<size_t>(timerSlot)];
    for (int k = 0; k < 2; ++k) {
        if (!pending[static_cast<size_t>(k)]) continue;
        GLuint available = 0;
        glGetQueryObjectuiv(slot[static_cast<size_t>(k)], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;  // dropped rather than waited for
        GLuint64 ns = 0;
        glGetQueryObjectui64v(slot[static_cast<size_t>(k)], GL_QUERY_RESULT, &ns);
        (k == 0 ? lastShadowMs : lastMainMs) = static_cast<double>(ns) / 1e6;
        pending[static_cast<size_t>(k)] = false;
    }
}

void SceneRenderer::Impl::beginTimer(int which) {
    auto& pending = timerPending[static_cast<size_t>(timerSlot)][static_cast<size_t>(which)];
    if (pending) return;  // its last result never came: leave that query alone
    glBeginQuery(GL_TIME_ELAPSED, timers[static_cast<size_t>(timerSlot)][static_cast<size_t>(which)]);
    pending = true;
}

void SceneRenderer::Impl::endTimer() { glEndQuery(GL_TIME_ELAPSED); }

void SceneRenderer::Impl::shadowPass(const Sun& sun, const Camera& mainCamera) {
    const Transform& t = mainCamera.transform();
    Vec3 centre = t.position() + t.forward() * kViewTargetDistance;
    const Vec3 up = std::abs(sun.direction.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    // Snap the centre to whole shadow texels across the light so edges do not crawl as the camera
    // moves (and the map need not be redrawn for a camera that moved less than a texel).
    // The map follows the view target only once it has drifted a little: a camera trembling with
    // its vehicle does not redraw it.
    const Mat4 turn = glm::lookAt(Vec3(0), sun.direction, up);
    const float texel = 2 * kShadowHalfExtent / kShadowSize;
    Vec3 local = Vec3(turn * Vec4(centre, 1));
    local.x = std::floor(local.x / texel) * texel;
    local.y = std::floor(local.y / texel) * texel;
    centre = Vec3(glm::inverse(turn) * Vec4(local, 1));
    if (!shadowValid || sun.direction != shadowSunDir || glm::distance(centre, shadowCentre) > kShadowRecentre) {
        shadowCentre = centre;
        shadowSunDir = sun.direction;
        shadowValid = false;
    }
    centre = shadowCentre;

    const Mat4 view = glm::lookAt(centre - sun.direction * (kShadowDepth / 2), centre, up);
    const Mat4 proj = glm::ortho(-kShadowHalfExtent, kShadowHalfExtent, -kShadowHalfExtent, kShadowHalfExtent, 0.0f,
                                 kShadowDepth);
    const Mat4 viewProj = proj * view;

    // What goes into the map: the casters in the light's view. None moved visibly since the last
    // draw: the map is kept.
    const auto planes = frustumPlanes(viewProj);
    casterFootprints.clear();
    ordered.clear();
    for (const Item* item : opaque) {
        if (!item->castShadows || item->lod == kNearLod || !inView(planes, *item)) continue;
        ordered.push_back(item);
        const Vec4 c = viewProj * Vec4(item->centre, 1);
        casterFootprints.push_back({c.x, c.y, item->radius / kShadowHalfExtent, item, item->source});
    }
    bool same = shadowValid && ordered.size() == drawnCasters.size();
    for (size_t i = 0; same && i < ordered.size(); ++i)
        same = ordered[i]->shape == drawnCasters[i].shape && !movedVisibly(ordered[i]->model, drawnCasters[i].model);
    shadowViewProj = viewProj;
    if (same) return;
    shadowValid = true;
    drawnCasters.clear();
    for (const Item* item : ordered) drawnCasters.push_back({item->shape, item->model});
    stats.shadowRedrawn = true;

    beginTimer(0);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Slope-scaled offset keeps lit surfaces from shadowing themselves.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depthProgram.id);
    glUniformMatrix4fv(depthProgram.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    // Closed shapes cast with their back faces only: half the work and less self-shadowing.
    // Planes cast from both sides. See-through shapes cast nothing.
    glCullFace(GL_FRONT);
    // The casters grouped by shape: one draw per shape kind.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Item* a, const Item* b) { return a->shape < b->shape; });
    uploadInstances(shadowInstanceBuffer, ordered);
    for (size_t first = 0; first < ordered.size();) {
        const int shape = ordered[first]->shape;
        size_t end = first + 1;
        while (end < ordered.size() && ordered[end]->shape == shape) ++end;
        glBindVertexArray(shapes[static_cast<size_t>(shape)].vao);
        pointInstances(first);
        if (shape == static_cast<int>(MeshRenderer::Shape::Plane)) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        const GLsizei count = shapes[static_cast<size_t>(shape)].count;
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(end - first));
        ++stats.drawCalls;
        stats.triangles += static_cast<int64_t>(count / 3) * static_cast<int64_t>(end - first);
        first = end;
    }
    glCullFace(GL_BACK);
    glDisable(GL_POLYGON_OFFSET_FILL);
    endTimer();
}

bool SceneRenderer::Impl::shadowFalls(const Item& item) const {
    const Vec4 c = shadowViewProj * Vec4(item.centre, 1);
    const Footprint f{c.x, c.y, item.radius / kShadowHalfExtent, &item, item.source};
    if (std::abs(f.x) > 1 + f.r || std::abs(f.y) > 1 + f.r) return false;  // off the map
    for (const Footprint& caster : casterFootprints)
        if (caster.source != item.source && caster.meets(f)) return true;
    return false;
}

// Where on a level plane the shadows fall: a grid of nx x nz cells over the plane's unit square,
// a cell set where the shadow of some caster's box (every unit shape fits its box; the capsule's
// is twice as tall; a model's part has its own), cast along the light onto the plane, meets it. False when the plane is not
// level or the sun too low to tell.
bool SceneRenderer::Impl::shadowCellsOnPlane(const Item& plane, const Vec3& light, int nx, int nz,
                                             std::vector<uint8_t>& cells) const {
    const Vec3 up = glm::normalize(Vec3(plane.model[1]));
    if (std::abs(up.y) < 0.999f || light.y > -0.05f) return false;
    const float height = plane.model[3].y;
    const Mat4 toPlane = glm::inverse(plane.model);
    cells.assign(static_cast<size_t>(nx * nz), 0);
    for (const Footprint& c : casterFootprints) {
        const Item& caster = *c.item;
        if (c.source == plane.source || caster.centre.y + caster.radius < height) continue;  // below: no shadow on it
        const Vec3 c0 = caster.boxCentre, h = caster.boxHalf;
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (int k = 0; k < 8; ++k) {
            const Vec3 corner = Vec3(caster.model * Vec4(c0.x + ((k & 1) ? h.x : -h.x), c0.y + ((k & 2) ? h.y : -h.y),
                                                         c0.z + ((k & 4) ? h.z : -h.z), 1));
            // Corners below the plane count where they are: the shadow starts at the plane.
            const Vec3 onPlane = corner.y > height ? corner + light * ((height - corner.y) / light.y) : corner;
            const Vec3 l = Vec3(toPlane * Vec4(onPlane, 1));
            x0 = std::min(x0, l.x), x1 = std::max(x1, l.x), z0 = std::min(z0, l.z), z1 = std::max(z1, l.z);
        }
        if (x1 < -0.5f || x0 > 0.5f || z1 < -0.5f || z0 > 0.5f) continue;
        const auto cell = [](float v, int n) { return std::clamp(static_cast<int>(std::floor((v + 0.5f) * n)), 0, n - 1); };
        for (int j = cell(z0, nz); j <= cell(z1, nz); ++j)
            for (int i = cell(x0, nx); i <= cell(x1, nx); ++i) cells[static_cast<size_t>(j * nx + i)] = 1;
    }
    return true;
}

// Only shapes whose footprint in the light's view meets another shape's can be shadowed. A level
// plane that can is cut along a grid into rectangles that shadows fall on, drawn with the shadow
// lookup, and rectangles they do not, drawn without, so that the lookup runs on little more of
// the ground than the shadows cover.
void SceneRenderer::Impl::markShadowed(const Sun& sun) {
    fineTiles.clear();
    for (Item& item : items) item.shadowed = sun.shadows && shadowFalls(item);
    if (!sun.shadows) return;
    cutPlanes.clear();
    struct Run {
        int i0, i1, j0, j1;
        bool shadowed;
    };
    std::vector<Run> open, done;
    for (const Item& item : items) {
        if (!item.shadowed || item.shape != static_cast<int>(MeshRenderer::Shape::Plane)) continue;
        const int nx = tilesAlong(glm::length(Vec3(item.model[0])), kShadowCell);
        const int nz = tilesAlong(glm::length(Vec3(item.model[2])), kShadowCell);
        if (!shadowCellsOnPlane(item, sun.direction, nx, nz, cells)) continue;
        cutPlanes.push_back(&item);
        // Row by row, runs of equal cells; a run that repeats the one below it extends it.
        open.clear();
        done.clear();
        for (int j = 0; j < nz; ++j) {
            std::vector<Run> next;
            for (int i = 0; i < nx;) {
                const bool on = cells[static_cast<size_t>(j * nx + i)] != 0;
                int end = i + 1;
                while (end < nx && (cells[static_cast<size_t>(j * nx + end)] != 0) == on) ++end;
                auto below = std::find_if(open.begin(), open.end(),
                                          [&](const Run& r) { return r.i0 == i && r.i1 == end && r.shadowed == on; });
                if (below != open.end()) {
                    below->j1 = j + 1;
                    next.push_back(*below);
                    open.erase(below);
                } else {
                    next.push_back({i, end, j, j + 1, on});
                }
                i = end;
            }
            done.insert(done.end(), open.begin(), open.end());
            open = std::move(next);
        }
        done.insert(done.end(), open.begin(), open.end());
        const float fx = 1.0f / static_cast<float>(nx), fz = 1.0f / static_cast<float>(nz);
        for (const Run& r : done) {
            fineTiles.push_back(planePart(item, -0.5f + r.i0 * fx, -0.5f + r.i1 * fx, -0.5f + r.j0 * fz, -0.5f + r.j1 * fz));
            fineTiles.back().shadowed = r.shadowed;
        }
    }
    if (cutPlanes.empty()) return;
    // The draw lists take the pieces in place of the planes they were cut from.
    for (auto* list : {&opaque, &seeThrough}) {
        const bool seeThroughList = list == &seeThrough;
        std::erase_if(*list, [&](const Item* i) { return std::find(cutPlanes.begin(), cutPlanes.end(), i) != cutPlanes.end(); });
        for (const Item& piece : fineTiles)
            if ((piece.color.a < 1) == seeThroughList) list->push_back(&piece);
    }
}

// The list's instances, in its order, into `buffer` (new storage each time, so that draws still
// queued keep theirs), which stays bound to GL_ARRAY_BUFFER.
void SceneRenderer::Impl::uploadInstances(GLuint buffer, const std::vector<const Item*>& list) {
    instances.clear();
    for (const Item* item : list) instances.push_back(instanceOf(*item));
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(ShapeInstance)),
                 instances.empty() ? nullptr : instances.data(), GL_STREAM_DRAW);
}

// Draws the list in its order, its instances uploaded to instanceBuffer from index `base` on: each
// run of neighbours that share the program, the shape and the texture is one instanced draw, which
// paints what drawing them one by one would.
void SceneRenderer::Impl::drawRuns(const std::vector<const Item*>& list, size_t base, int& boundProgram, int& boundShape,
                                   GLuint& boundTexture) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    for (size_t first = 0; first < list.size();) {
        const Item& item = *list[first];
        const int variant = variantOf(item);
        size_t end = first + 1;
        while (end < list.size() && list[end]->shape == item.shape && list[end]->texture == item.texture &&
               variantOf(*list[end]) == variant)
            ++end;
        if (variant != boundProgram) {
            glUseProgram(shapePrograms[static_cast<size_t>(variant)].id);
            boundProgram = variant;
        }
        if (item.shape != boundShape) {
            glBindVertexArray(shapes[static_cast<size_t>(item.shape)].vao);
            boundShape = item.shape;
            // Planes are seen from both sides (water from below); closed shapes cull their backs.
            if (item.shape == static_cast<int>(MeshRenderer::Shape::Plane)) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
        }
        if (item.texture && item.texture != boundTexture) {
            glBindTexture(GL_TEXTURE_2D, item.texture);
            boundTexture = item.texture;
        }
        pointInstances(base + first);
        const GLsizei count = shapes[static_cast<size_t>(item.shape)].count;
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(end - first));
        // Handing the queued draws over now and then lets a software rasteriser's threads shade them
        // while this thread goes on with the rest, instead of all of it at the swap.
        if (++drawsSinceFlush >= kDrawsPerFlush) {
            glFlush();
            drawsSinceFlush = 0;
        }
        ++stats.drawCalls;
        stats.triangles += static_cast<int64_t>(count / 3) * static_cast<int64_t>(end - first);
        for (size_t i = first; i < end; ++i)
            if (drawnStamp[static_cast<size_t>(list[i]->source)] != pass) {
                drawnStamp[static_cast<size_t>(list[i]->source)] = pass;
                ++stats.shapes;
            }
        first = end;
    }
}

void SceneRenderer::Impl::drawCamera(const Camera& camera, bool firstDrawn, int width, int height, float aspect,
                                     const Color& sky, const SceneLook* look, const Sun& sun) {
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    // The frame's one clear of colour comes with its first camera: the sky, or black under a
    // camera that draws over others.
    if (camera.clearSky || firstDrawn) {
        if (camera.clearSky) glClearColor(sky.r, sky.g, sky.b, 1);
        else glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    const Transform& t = camera.transform();
    const Vec3 eye = t.position();
    const Mat4 pose = glm::translate(Mat4(1), eye) * glm::mat4_cast(t.rotation());  // scale left out
    const Mat4 view = glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(pose);
    const float nearClip = std::max(camera.nearClip, 0.001f);
    const float farClip = std::max(camera.farClip, nearClip * 1.01f);
    const float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
    const Mat4 proj = glm::perspective(glm::radians(fov), aspect, nearClip, farClip);
    const Mat4 viewProj = proj * view;
    // The shaders read the shadow map in 0..1 texture coordinates and depth.
    const Mat4 toTexture = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
    const Mat4 lightViewProj = toTexture * shadowViewProj;

    const Color ambient = look ? look->ambientColor : SceneLook{}.ambientColor;
    for (const SceneProgram& p : shapePrograms) {
        glUseProgram(p.id);
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
        glUniform3fv(p.lightDir, 1, glm::value_ptr(sun.direction));
        glUniform3fv(p.lightColor, 1, glm::value_ptr(sun.color));
        glUniform3f(p.ambient, ambient.r, ambient.g, ambient.b);
        glUniform3fv(p.cameraPos, 1, glm::value_ptr(eye));
        if (look && look->fog) {
            glUniform3f(p.fog, look->fogStart, look->fogEnd, 1);
            glUniform3f(p.fogColor, look->fogColor.r, look->fogColor.g, look->fogColor.b);
        } else {
            glUniform3f(p.fog, 0, 0, 0);
            glUniform3f(p.fogColor, 0, 0, 0);
        }
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sun.shadows ? shadowTexture : 0);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CW);  // the Z flip of the view mirrors the winding
    glDisable(GL_BLEND);
    int boundProgram = -1, boundShape = -1;
    GLuint boundTexture = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    ++pass;
    stats.shapes = 0;
    const auto planes = frustumPlanes(viewProj);
    // A model with a far version shows the version that fits its size on screen.
    const float pixelsPerRadian = 0.5f * static_cast<float>(height) / std::tan(glm::radians(fov) * 0.5f);
    const auto shown = [&](const Item& item) {
        if (item.lod == kEveryLod) return true;
        const float d = glm::distance(item.lodCentre, eye);
        const bool far = d > item.lodRadius && item.lodRadius * pixelsPerRadian < kFarPixels * d;
        return far == (item.lod == kFarLod);
    };
    // Grouped by program, shape and texture, nearer first within a group; the ground and other
    // huge shapes last, so that what nearer shapes hide of them fails the depth test before it
    // is shaded, which a software rasteriser feels most.
    ordered.clear();
    for (const Item* item : opaque)
        if (shown(*item) && inView(planes, *item)) ordered.push_back(item);
    std::sort(ordered.begin(), ordered.end(), [&](const Item* a, const Item* b) {
        if (a->huge != b->huge) return b->huge;
        const int va = variantOf(*a), vb = variantOf(*b);
        if (va != vb) return va < vb;
        if (a->shape != b->shape) return a->shape < b->shape;
        if (a->texture != b->texture) return a->texture < b->texture;
        const float da = glm::distance(a->centre, eye), db = glm::distance(b->centre, eye);
        if (da != db) return da < db;
        return a < b;  // items keep their place in the frame's list
    });
    const size_t opaqueCount = ordered.size();
    if (!seeThrough.empty()) {
        std::stable_sort(seeThrough.begin(), seeThrough.end(), [&](const Item* a, const Item* b) {
            return glm::distance(a->centre, eye) > glm::distance(b->centre, eye);
        });
        for (const Item* item : seeThrough)
            if (shown(*item) && inView(planes, *item)) ordered.push_back(item);
    }
    // One upload for the pass: the opaque shapes, then the see-through ones far to near.
    uploadInstances(instanceBuffer, ordered);
    seeThroughDrawn.assign(ordered.begin() + static_cast<std::ptrdiff_t>(opaqueCount), ordered.end());
    ordered.resize(opaqueCount);
    drawRuns(ordered, 0, boundProgram, boundShape, boundTexture);
    // A look with a horizon colour draws the gradient sky with its sun where the opaque shapes left
    // the clear, before the see-through shapes blend over it.
    if (camera.clearSky && look && look->horizonColor.a > 0) {
        const float radius = std::clamp(look->sunSize, 0.0f, 20.0f) * 0.5f;
        skyDrawer.draw(viewProj, eye, look->skyColor, look->horizonColor, -sun.direction, sun.color,
                       radius > 0 ? std::cos(glm::radians(radius)) : 1.0f);
        boundProgram = -1;
        boundShape = -1;
    }
    if (!seeThroughDrawn.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        drawRuns(seeThroughDrawn, opaqueCount, boundProgram, boundShape, boundTexture);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // Particles last: blended over everything, tested against its depth.
    if (!particles.empty()) {
        const Vec3 right = t.rotation() * Vec3(1, 0, 0), up = t.rotation() * Vec3(0, 1, 0);
        if (const int sprites = particles.draw(viewProj, right, up); sprites > 0) {
            ++stats.drawCalls;
            stats.triangles += 2 * sprites;
        }
    }
    ++stats.cameras;
}

int RenderScaleChooser::addSample(double sceneMs) {
    sum_ += sceneMs;
    if (++count_ < kSamples) return scale_;
    decide(sum_ / count_);
    sum_ = 0;
    count_ = 0;
    return scale_;
}

void RenderScaleChooser::decide(double mean) {
    if (lowered_) {
        lowered_ = false;
        if (mean > meanBefore_ * 0.9) {  // fewer pixels did not pay: back, and not that low again
            scale_ = scaleBefore_;
            floor_ = scaleBefore_;
            floorMean_ = meanBefore_;
            floorAge_ = 0;
            return;
        }
    }
    // The view got much dearer than when the floor was set (another scene, a busier view), or the
    // floor is old: what did not pay then may now.
    if (floor_ > kMinScale && (mean > floorMean_ * kFloorForgetGrowth || ++floorAge_ > kFloorKeep)) floor_ = kMinScale;
    if (mean > kBudgetMs && scale_ > floor_) {
        const int next = static_cast<int>(scale_ * std::sqrt(kBudgetMs / mean)) / 5 * 5;
        scaleBefore_ = scale_;
        meanBefore_ = mean;
        // Leaving full resolution adds the upscale, which a small step does not win back.
        const int most = scale_ == kMaxScale ? kFirstLowering : scale_ - 5;
        scale_ = std::clamp(std::min(next, most), floor_, kMaxScale);
        lowered_ = true;
    } else if (mean < kBudgetMs * 0.5 && scale_ < kMaxScale) {
        scale_ = std::min(scale_ + 10, kMaxScale);
    }
}

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::setAutomaticScale(bool on) { impl_->automaticAllowed = on; }
void SceneRenderer::setScaleOverride(int percent) { impl_->scaleOverride = percent < 0 ? -1 : percent; }

void SceneRenderer::draw(Engine& engine, int width, int height) {
    Impl& m = *impl_;
    m.stats = {};
    m.drawsSinceFlush = 0;
    const SceneLook* look = nullptr;
    const DirectionalLight* light = nullptr;
    if (!m.failed) m.gather(engine, look, light);
    const Color sky = look ? look->skyColor : kDefaultSky;

    // The programs are built with the first camera: a launch's first screens draw no 3D view.
    if (m.cameras.empty() || !m.init(engine.log())) {
        glViewport(0, 0, width, height);
        glDepthMask(GL_TRUE);
        glClearColor(sky.r, sky.g, sky.b, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        return;
    }
    if (m.modelsSkipped) {  // the first frame with a camera: now the models can be uploaded
        look = nullptr;
        light = nullptr;
        m.gather(engine, look, light);
    }
    m.particles.gather(engine);
    m.readTimers();

    Sun sun;
    if (light) {
        sun.direction = glm::normalize(light->transform().forward());
        sun.color = Vec3(light->color.r, light->color.g, light->color.b) * std::max(light->intensity, 0.0f);
        sun.shadows = light->shadows && m.shadowFbo != 0 && engine.store().getInt("shadows", 1) != 0;
    } else {
        // No light in the scene: a plain sun from above at an angle, without shadows.
        sun.direction = glm::normalize(quatFromEuler({50, -30, 0}) * Vec3(0, 0, 1));
        sun.color = Vec3(1, 0.97f, 0.9f);
    }

    m.opaque.clear();
    m.seeThrough.clear();
    for (const Item& item : m.items) (item.color.a < 1 ? m.seeThrough : m.opaque).push_back(&item);

    // A camera that clears to the sky covers everything the cameras below it drew.
    size_t first = 0;
    for (size_t i = 0; i < m.cameras.size(); ++i)
        if (m.cameras[i]->clearSky) first = i;

    bool automatic = false;
    const int scale = m.chooseScale(engine, automatic);
    m.stats.scalePercent = scale;
    // Now and then the automatic scale times the frame's drawing: what was queued before is
    // finished first; frameShown() finishes the frame and takes the time.
    m.sampleOpen = false;
    if (automatic && --m.framesToSample <= 0) {
        m.framesToSample = kScaleSampleEvery;
        glFinish();
        m.sampleStart = std::chrono::steady_clock::now();
        m.sampleOpen = true;
    }

    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (sun.shadows) m.shadowPass(sun, *m.cameras[first]);
    else m.shadowValid = false;
    m.markShadowed(sun);

    const int sw = std::max(1, width * scale / 100), sh = std::max(1, height * scale / 100);
    if (scale < kMaxScale) m.scaledView.bind(sw, sh);
    else glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));

    m.beginTimer(1);
    for (size_t i = first; i < m.cameras.size(); ++i)
        m.drawCamera(*m.cameras[i], i == first, sw, sh, aspect, sky, look, sun);
    if (scale < kMaxScale) {
        // Filtered up to the full size; the UI then draws over it at full resolution.
        m.scaledView.drawUp(static_cast<GLuint>(target), width, height);
    }
    m.endTimer();
    m.timerSlot = (m.timerSlot + 1) % kTimerSlots;
    m.stats.shadowMs = m.lastShadowMs;
    m.stats.mainMs = m.lastMainMs;
    // Leave the state documented at the top of this file.
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

void SceneRenderer::frameShown() {
    Impl& m = *impl_;
    if (!m.sampleOpen) return;
    m.sampleOpen = false;
    glFinish();
    m.chooser.addSample(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m.sampleStart).count());
}

const RenderStats& SceneRenderer::stats() const { return impl_->stats; }

}  // namespace bh
