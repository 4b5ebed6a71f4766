/*
 * Turns live particles into soft round sprites, blended over whatever is already drawn. Gathering
 * walks the scene's objects and writes four corners per visible particle into one CPU-side list;
 * drawing uploads that list and renders it in a single indexed call. The list persists between the
 * two steps, so drawing again without gathering repeats the same sprites. GL objects are made on
 * the first draw that has something to show, so gathering needs no GL context.
 */
#include "platform/display/scene_particles.h"

#include <glm/gtc/type_ptr.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/gl.h"
#include "platform/display/scene_shaders.h"
#include "platform/engine.h"

namespace bh {

namespace {

// One corner of a sprite: where the sprite's centre is, which corner (-1..1) and its colour.
struct SpriteVertex {
    float x, y, z;
    float cx, cy;
    float size;
    float r, g, b, a;
};

// The four corners of a sprite share one centre and are spread apart here, along the right and up
// vectors. With size 2, centre x = 5 and right = (1, 0, 0), the corners land at x = 4 and x = 6.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 centre;
layout(location = 1) in vec2 corner;
layout(location = 2) in float size;
layout(location = 3) in vec4 color;
uniform mat4 viewProj;
uniform vec3 right;
uniform vec3 up;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec3 p = centre + (right * corner.x + up * corner.y) * (0.5 * size);
    gl_Position = viewProj * vec4(p, 1.0);
    vCorner = corner;
    vColor = color;
}
)";

// A round puff: solid in the middle, fading to nothing at the rim.
const char* kFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float d = length(vCorner);
    float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, d));
    if (a <= 0.004) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

}  // namespace

struct ParticleDrawer::Impl {
    bool ready = false, failed = false;
    GLuint program = 0, vao = 0, vbo = 0, ebo = 0;
    GLint viewProj = -1, right = -1, up = -1;
    std::vector<SpriteVertex> vertices;
    size_t indexCapacity = 0;  // sprites the index buffer holds

    void build();
};

void ParticleDrawer::Impl::build() {
    // Set before compiling, so it means "tried": a shader that fails to build is not compiled
    // again on every draw.
    ready = true;
    try {
        program = buildGlProgram(kVertex, kFragment, "particle shader");
    } catch (const std::exception&) {
        failed = true;
        return;
    }
    viewProj = glGetUniformLocation(program, "viewProj");
    right = glGetUniformLocation(program, "right");
    up = glGetUniformLocation(program, "up");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // The vertex array remembers this binding, so draw() reaches the index buffer by binding the
    // vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    const auto stride = static_cast<GLsizei>(sizeof(SpriteVertex));
    vertexAttribute(0, 3, GL_FLOAT, stride, offsetof(SpriteVertex, x));
    vertexAttribute(1, 2, GL_FLOAT, stride, offsetof(SpriteVertex, cx));
    vertexAttribute(2, 1, GL_FLOAT, stride, offsetof(SpriteVertex, size));
    vertexAttribute(3, 4, GL_FLOAT, stride, offsetof(SpriteVertex, r));
    glBindVertexArray(0);
}

ParticleDrawer::ParticleDrawer() : impl_(std::make_unique<Impl>()) {}

ParticleDrawer::~ParticleDrawer() {
    // Without a successful build there are no GL objects to delete. Otherwise the GL context must
    // still be current here.
    if (!impl_->ready || impl_->failed) return;
    glDeleteBuffers(1, &impl_->vbo);
    glDeleteBuffers(1, &impl_->ebo);
    glDeleteVertexArrays(1, &impl_->vao);
    glDeleteProgram(impl_->program);
}

bool ParticleDrawer::empty() const { return impl_->vertices.empty(); }

void ParticleDrawer::gather(Engine& engine) {
    auto& out = impl_->vertices;
    out.clear();
    engine.forEachObject(
        [&](SceneObject& o) {
            for (size_t i = 0; i < o.componentCount(); ++i) {
                auto* ps = dynamic_cast<ParticleSystem*>(o.component(i));
                if (!ps || !ps->activeAndEnabled()) continue;
                for (const auto& p : ps->particles()) {
                    const Color c = ps->colorAt(p);
                    const float size = ps->sizeAt(p);
                    // The alpha limit matches the shader's discard, so a sprite dropped here would
                    // have left no pixel anyway.
                    if (c.a <= 0.004f || size <= 0) continue;
                    // The corners go round the square in order; the index pattern in draw() relies
                    // on this and on exactly four per sprite.
                    for (const auto& [cx, cy] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
                        out.push_back({p.position.x, p.position.y, p.position.z, cx, cy, size, c.r, c.g, c.b, c.a});
                }
            }
            return true;
        },
        false);
}

// Returns the number of sprites drawn, 0 when nothing was gathered or the shader failed.
int ParticleDrawer::draw(const Mat4& viewProj, const Vec3& right, const Vec3& up) {
    Impl& m = *impl_;
    if (m.vertices.empty()) return 0;
    if (!m.ready) m.build();
    if (m.failed) return 0;
    const size_t sprites = m.vertices.size() / 4;
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(SpriteVertex)), m.vertices.data(),
                 GL_STREAM_DRAW);
    // Indices depend only on the sprite's number, so the buffer is rebuilt only to grow: after 10
    // sprites, a draw of 6 reuses it. Sprite 1 gets 4, 5, 6, 4, 6, 7, two triangles sharing a
    // diagonal.
    if (sprites > m.indexCapacity) {
        std::vector<uint32_t> idx;
        idx.reserve(sprites * 6);
        for (uint32_t s = 0; s < sprites; ++s)
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(s * 4 + k);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        m.indexCapacity = sprites;
    }
    glUseProgram(m.program);
    glUniformMatrix4fv(m.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(m.right, 1, glm::value_ptr(right));
    glUniform3fv(m.up, 1, glm::value_ptr(up));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With depth writes on, the transparent rim of a near sprite could hide sprites drawn after
    // it. They are turned on again below because a later depth clear obeys this mask too.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sprites * 6), GL_UNSIGNED_INT, nullptr);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    return static_cast<int>(sprites);
}

}  // namespace bh
