// The 3D view. Per frame: gather the active shapes, cameras, sun and look; fill the shadow map
// once around the lowest camera's view; then per camera clear, draw the opaque shapes and the
// see-through ones far to near, skipping shapes whose bounding sphere is out of view.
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
#include <cmath>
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
#include "platform/display/textures.h"
#include "platform/engine.h"

namespace bh {
namespace {

constexpr int kShapeKinds = 5;
constexpr int kShadowSize = 2048;
constexpr float kShadowHalfExtent = 30;   // metres around the view target the shadow map covers
constexpr float kShadowDepth = 250;       // metres of the light's view volume
constexpr float kHugeRadius = 40;         // metres: shapes this big (the ground) are drawn after the rest
constexpr float kViewTargetDistance = 20; // metres ahead of the camera the shadows centre on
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
};

// A shape (or a model's part) to draw this frame.
struct Item {
    int shape = 0;  // the mesh: a unit shape below kShapeKinds, else a model's part
    Mat4 model{1};
    glm::mat3 normalMatrix{1};
    Vec4 color{1};
    Vec4 uvTransform{1, 1, 0, 0};
    GLuint texture = 0;
    bool castShadows = true;
    Vec3 centre{0};     // bounding sphere in world space, for skipping what is out of view
    float radius = 0;
};

// The sun as the shaders use it.
struct Sun {
    Vec3 direction{0, -1, 0};  // the way the light travels
    Vec3 color{1};
    bool shadows = false;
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

}  // namespace

struct SceneRenderer::Impl {
    bool ready = false;
    bool failed = false;  // the programs would not build: only the sky is drawn
    SceneProgram shapeProgram, depthProgram;
    std::vector<GpuShape> shapes;  // the unit shapes, then every model part drawn so far
    std::map<const Model*, std::pair<std::shared_ptr<const Model>, std::vector<ModelPart>>> models;
    GLuint shadowFbo = 0, shadowTexture = 0;
    TextureCache textures{TextureUse::Scene};
    ParticleDrawer particles;
    RenderStats stats;

    // Frame data, kept to reuse the allocations.
    std::vector<Item> items;
    std::vector<const Item*> opaque, seeThrough;
    std::vector<Camera*> cameras;

    ~Impl() { release(); }

    bool init(Log& log);
    void release();
    void gather(Engine& engine, const SceneLook*& look, const DirectionalLight*& light);
    Mat4 shadowPass(const Sun& sun, const Camera& mainCamera);
    void drawCamera(const Camera& camera, int width, int height, const Color& sky, const SceneLook* look,
                    const Sun& sun, const Mat4& lightViewProj);
    void drawItem(const Item& item, int& boundShape, GLuint& boundTexture);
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
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ShapeVertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ShapeVertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ShapeVertex, u)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.count = static_cast<GLsizei>(mesh.indices.size());
    shapes.push_back(g);
    return static_cast<int>(shapes.size()) - 1;
}

// A model's parts, uploaded the first time it is drawn and kept (with the model) from then on.
const std::vector<ModelPart>& SceneRenderer::Impl::partsOf(const std::shared_ptr<Model>& model) {
    auto it = models.find(model.get());
    if (it != models.end()) return it->second.second;
    std::vector<ModelPart> parts;
    for (const Model::Primitive& p : model->primitives) {
        if (p.positions.empty() || p.indices.empty()) continue;
        Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (const Vec3& v : p.positions) lo = glm::min(lo, v), hi = glm::max(hi, v);
        ModelPart part;
        part.mesh = upload(meshOf(p));
        part.centre = 0.5f * (lo + hi);
        part.half = 0.5f * (hi - lo);
        part.color = toVec(p.baseColor);
        part.tinted = p.tinted;
        parts.push_back(part);
    }
    return models.emplace(model.get(), std::make_pair(std::shared_ptr<const Model>(model), std::move(parts)))
        .first->second.second;
}

bool SceneRenderer::Impl::init(Log& log) {
    if (ready || failed) return ready;
    try {
        shapeProgram = buildShapeProgram();
        depthProgram = buildDepthProgram();
    } catch (const std::exception& e) {
        log.write(std::string("The 3D view is off: ") + e.what());
        failed = true;
        return false;
    }
    glUseProgram(shapeProgram.id);
    glUniform1i(shapeProgram.texture, 0);
    glUniform1i(shapeProgram.shadowMap, 1);
    glUseProgram(0);

    shapes.clear();
    for (int k = 0; k < kShapeKinds; ++k) upload(buildShape(static_cast<MeshRenderer::Shape>(k)));

    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // Linear filtering with comparison gives each tap a 2 x 2 blend on top of the 3 x 3 taps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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
    if (!ready) return;
    textures.clear();
    for (auto& g : shapes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    shapes.clear();
    models.clear();
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowTexture);
    glDeleteProgram(shapeProgram.id);
    glDeleteProgram(depthProgram.id);
    ready = false;
}

void SceneRenderer::Impl::gather(Engine& engine, const SceneLook*& look, const DirectionalLight*& light) {
    items.clear();
    cameras.clear();
    Log& log = engine.log();
    const auto& root = engine.assets().root();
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
                    const Vec3 axes(glm::length(Vec3(item.model[0])), glm::length(Vec3(item.model[1])),
                                    glm::length(Vec3(item.model[2])));
                    if (mr->model) {
                        // Each part in its material's colour; the paint in the renderer's colour too,
                        // with the material's texture.
                        const Item shared = item;
                        for (const ModelPart& part : partsOf(mr->model)) {
                            item = shared;
                            item.shape = part.mesh;
                            item.color = part.tinted ? shared.color * part.color : part.color;
                            if (!part.tinted) item.texture = 0;
                            item.centre = Vec3(item.model * Vec4(part.centre, 1));
                            item.radius = glm::length(part.half * axes);
                            items.push_back(item);
                        }
                        continue;
                    }
                    // Half extents along the shape's axes (the capsule is 2 tall) bound it.
                    const float halfHeight = mr->shape == MeshRenderer::Shape::Capsule ? 1.0f : 0.5f;
                    item.centre = Vec3(item.model[3]);
                    item.radius = 0.5f * axes.x + halfHeight * axes.y + 0.5f * axes.z;
                    items.push_back(item);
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
}

Mat4 SceneRenderer::Impl::shadowPass(const Sun& sun, const Camera& mainCamera) {
    const Transform& t = mainCamera.transform();
    Vec3 centre = t.position() + t.forward() * kViewTargetDistance;
    const Vec3 up = std::abs(sun.direction.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    // Snap the centre to whole shadow texels across the light so edges do not crawl as the camera moves.
    const Mat4 turn = glm::lookAt(Vec3(0), sun.direction, up);
    const float texel = 2 * kShadowHalfExtent / kShadowSize;
    Vec3 local = Vec3(turn * Vec4(centre, 1));
    local.x = std::floor(local.x / texel) * texel;
    local.y = std::floor(local.y / texel) * texel;
    centre = Vec3(glm::inverse(turn) * Vec4(local, 1));

    const Mat4 view = glm::lookAt(centre - sun.direction * (kShadowDepth / 2), centre, up);
    const Mat4 proj = glm::ortho(-kShadowHalfExtent, kShadowHalfExtent, -kShadowHalfExtent, kShadowHalfExtent, 0.0f,
                                 kShadowDepth);
    const Mat4 viewProj = proj * view;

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
    const auto planes = frustumPlanes(viewProj);
    int bound = -1;
    for (const Item* item : opaque) {
        if (!item->castShadows || !inView(planes, *item)) continue;
        if (item->shape != bound) {
            glBindVertexArray(shapes[static_cast<size_t>(item->shape)].vao);
            bound = item->shape;
            if (item->shape == static_cast<int>(MeshRenderer::Shape::Plane)) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
        }
        glUniformMatrix4fv(depthProgram.model, 1, GL_FALSE, glm::value_ptr(item->model));
        glDrawElements(GL_TRIANGLES, shapes[static_cast<size_t>(item->shape)].count, GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
    }
    glCullFace(GL_BACK);
    glDisable(GL_POLYGON_OFFSET_FILL);
    return viewProj;  // the shader maps its -1..1 range to texture coordinates
}

void SceneRenderer::Impl::drawItem(const Item& item, int& boundShape, GLuint& boundTexture) {
    const SceneProgram& p = shapeProgram;
    if (item.shape != boundShape) {
        glBindVertexArray(shapes[static_cast<size_t>(item.shape)].vao);
        boundShape = item.shape;
        // Planes are seen from both sides (water from below); closed shapes cull their backs.
        if (item.shape == static_cast<int>(MeshRenderer::Shape::Plane)) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
    }
    if (item.texture != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, item.texture);
        boundTexture = item.texture;
    }
    glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(item.model));
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, glm::value_ptr(item.normalMatrix));
    glUniform4fv(p.color, 1, glm::value_ptr(item.color));
    glUniform4fv(p.uvTransform, 1, glm::value_ptr(item.uvTransform));
    glUniform1i(p.textured, item.texture ? 1 : 0);
    glDrawElements(GL_TRIANGLES, shapes[static_cast<size_t>(item.shape)].count, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
}

void SceneRenderer::Impl::drawCamera(const Camera& camera, int width, int height, const Color& sky,
                                     const SceneLook* look, const Sun& sun, const Mat4& lightViewProj) {
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    if (camera.clearSky) {
        glClearColor(sky.r, sky.g, sky.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
    const Mat4 proj = glm::perspective(glm::radians(fov), static_cast<float>(width) / static_cast<float>(std::max(height, 1)),
                                       nearClip, farClip);
    const Mat4 viewProj = proj * view;

    const SceneProgram& p = shapeProgram;
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    glUniform1i(p.shadowOn, sun.shadows ? 1 : 0);
    glUniform1f(p.shadowTexel, 1.0f / kShadowSize);
    glUniform3fv(p.lightDir, 1, glm::value_ptr(sun.direction));
    glUniform3fv(p.lightColor, 1, glm::value_ptr(sun.color));
    const Color ambient = look ? look->ambientColor : SceneLook{}.ambientColor;
    glUniform3f(p.ambient, ambient.r, ambient.g, ambient.b);
    glUniform3fv(p.cameraPos, 1, glm::value_ptr(eye));
    if (look && look->fog) {
        glUniform3f(p.fog, look->fogStart, look->fogEnd, 1);
        glUniform3f(p.fogColor, look->fogColor.r, look->fogColor.g, look->fogColor.b);
    } else {
        glUniform3f(p.fog, 0, 0, 0);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CW);  // the Z flip of the view mirrors the winding
    glDisable(GL_BLEND);
    int boundShape = -1;
    GLuint boundTexture = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto planes = frustumPlanes(viewProj);
    // Near to far, the ground and other huge shapes last: what is hidden behind nearer shapes then
    // fails the depth test before it is shaded, which a software rasteriser feels most.
    std::vector<const Item*> ordered;
    ordered.reserve(opaque.size());
    for (const Item* item : opaque)
        if (inView(planes, *item)) ordered.push_back(item);
    const auto depthKey = [&](const Item* i) {
        return (i->radius > kHugeRadius ? 1e9f : 0.0f) + glm::distance(i->centre, eye);
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const Item* a, const Item* b) { return depthKey(a) < depthKey(b); });
    for (const Item* item : ordered) drawItem(*item, boundShape, boundTexture);
    int drawn = static_cast<int>(ordered.size());

    if (!seeThrough.empty()) {
        std::sort(seeThrough.begin(), seeThrough.end(), [&](const Item* a, const Item* b) {
            return glm::distance(a->centre, eye) > glm::distance(b->centre, eye);
        });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const Item* item : seeThrough)
            if (inView(planes, *item)) {
                drawItem(*item, boundShape, boundTexture);
                ++drawn;
            }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // Particles last: blended over everything, tested against its depth.
    if (!particles.empty()) {
        const Vec3 right = t.rotation() * Vec3(1, 0, 0), up = t.rotation() * Vec3(0, 1, 0);
        if (particles.draw(viewProj, right, up) > 0) ++stats.drawCalls;
        boundShape = -1;
        glUseProgram(p.id);
    }
    ++stats.cameras;
    stats.shapes = drawn;
}

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::draw(Engine& engine, int width, int height) {
    Impl& m = *impl_;
    m.stats = {};
    const SceneLook* look = nullptr;
    const DirectionalLight* light = nullptr;
    const bool ready = m.init(engine.log());
    if (ready) {
        m.gather(engine, look, light);
        m.particles.gather(engine);
    }
    const Color sky = look ? look->skyColor : kDefaultSky;

    if (!ready || m.cameras.empty()) {
        glViewport(0, 0, width, height);
        glDepthMask(GL_TRUE);
        glClearColor(sky.r, sky.g, sky.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }

    Sun sun;
    if (light) {
        sun.direction = glm::normalize(light->transform().forward());
        sun.color = Vec3(light->color.r, light->color.g, light->color.b) * std::max(light->intensity, 0.0f);
        sun.shadows = light->shadows && m.shadowFbo != 0;
    } else {
        // No light in the scene: a plain sun from above at an angle, without shadows.
        sun.direction = glm::normalize(quatFromEuler({50, -30, 0}) * Vec3(0, 0, 1));
        sun.color = Vec3(1, 0.97f, 0.9f);
    }

    m.opaque.clear();
    m.seeThrough.clear();
    for (const Item& item : m.items) (item.color.a < 1 ? m.seeThrough : m.opaque).push_back(&item);
    // Fewer state changes: opaque shapes grouped by kind and texture.
    std::stable_sort(m.opaque.begin(), m.opaque.end(), [](const Item* a, const Item* b) {
        return a->shape != b->shape ? a->shape < b->shape : a->texture < b->texture;
    });

    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    Mat4 lightViewProj(1);
    if (sun.shadows) {
        lightViewProj = m.shadowPass(sun, *m.cameras.front());
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    }
    for (const Camera* camera : m.cameras) m.drawCamera(*camera, width, height, sky, look, sun, lightViewProj);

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
    glUseProgram(0);
}

const RenderStats& SceneRenderer::stats() const { return impl_->stats; }

}  // namespace bh
