// Unit shapes built from rings and quads. Every triangle is turned to face along its normals at
// the end, so the builders need not care about winding.
#include "platform/display/scene_shapes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace bh {
namespace {

constexpr int kSegments = 20;  // around the Y axis
constexpr int kRings = 12;     // pole to pole of a sphere

void addVertex(ShapeMesh& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
    m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
}

void addQuad(ShapeMesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// Flips triangles whose winding disagrees with their vertex normals.
void orientTriangles(ShapeMesh& m) {
    auto pos = [&](uint32_t i) {
        const auto& v = m.vertices[i];
        return glm::vec3(v.px, v.py, v.pz);
    };
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        const glm::vec3 face = glm::cross(pos(b) - pos(a), pos(c) - pos(a));
        const auto& va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
        const glm::vec3 n(va.nx + vb.nx + vc.nx, va.ny + vb.ny + vc.ny, va.nz + vb.nz + vc.nz);
        if (glm::dot(face, n) < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}

ShapeMesh box() {
    ShapeMesh m;
    // Each face: its normal and two in-plane axes (u then v).
    const glm::vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& f : faces) {
        const auto base = static_cast<uint32_t>(m.vertices.size());
        for (int i = 0; i < 4; ++i) {
            const float su = (i == 1 || i == 2) ? 1.0f : 0.0f, sv = (i >= 2) ? 1.0f : 0.0f;
            addVertex(m, f[0] * 0.5f + f[1] * (su - 0.5f) + f[2] * (sv - 0.5f), f[0], {su, sv});
        }
        addQuad(m, base, base + 1, base + 2, base + 3);
    }
    return m;
}

ShapeMesh plane() {
    ShapeMesh m;
    const glm::vec3 up(0, 1, 0);
    addVertex(m, {-0.5f, 0, 0.5f}, up, {0, 0});
    addVertex(m, {0.5f, 0, 0.5f}, up, {1, 0});
    addVertex(m, {0.5f, 0, -0.5f}, up, {1, 1});
    addVertex(m, {-0.5f, 0, -0.5f}, up, {0, 1});
    addQuad(m, 0, 1, 2, 3);
    return m;
}

// A flat disc at height y facing `ny` (+1 up, -1 down).
void addCap(ShapeMesh& m, float y, float ny) {
    const auto centre = static_cast<uint32_t>(m.vertices.size());
    addVertex(m, {0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    for (int s = 0; s <= kSegments; ++s) {
        const float a = glm::two_pi<float>() * static_cast<float>(s) / kSegments;
        const float x = std::sin(a), z = std::cos(a);
        addVertex(m, {x * 0.5f, y, z * 0.5f}, {0, ny, 0}, {0.5f + x * 0.5f, 0.5f + z * 0.5f});
    }
    for (uint32_t s = 0; s < kSegments; ++s) m.indices.insert(m.indices.end(), {centre, centre + 1 + s, centre + 2 + s});
}

ShapeMesh cylinder() {
    ShapeMesh m;
    for (int s = 0; s <= kSegments; ++s) {
        const float t = static_cast<float>(s) / kSegments, a = glm::two_pi<float>() * t;
        const glm::vec3 n(std::sin(a), 0, std::cos(a));
        addVertex(m, n * 0.5f + glm::vec3(0, -0.5f, 0), n, {t, 0});
        addVertex(m, n * 0.5f + glm::vec3(0, 0.5f, 0), n, {t, 1});
    }
    for (uint32_t s = 0; s < kSegments; ++s) addQuad(m, 2 * s, 2 * s + 2, 2 * s + 3, 2 * s + 1);
    addCap(m, 0.5f, 1);
    addCap(m, -0.5f, -1);
    return m;
}

// A sphere of radius 0.5 whose upper half is raised and lower half lowered by `stretch` (a capsule
// when stretch is 0.5); texture v runs bottom to top over the whole height.
ShapeMesh roundShape(float stretch) {
    ShapeMesh m;
    const float height = 1 + 2 * stretch;
    // One extra ring at the equator when stretched, so the straight middle part has its own rows.
    std::vector<std::pair<float, float>> rows;  // (polar angle, vertical shift)
    for (int r = 0; r <= kRings; ++r) {
        const float polar = glm::pi<float>() * static_cast<float>(r) / kRings;  // 0 at the top
        const bool lower = r > kRings / 2;
        rows.push_back({polar, lower ? -stretch : stretch});
        if (stretch > 0 && r == kRings / 2) rows.push_back({polar, -stretch});
    }
    for (const auto& [polar, shift] : rows) {
        for (int s = 0; s <= kSegments; ++s) {
            const float t = static_cast<float>(s) / kSegments, a = glm::two_pi<float>() * t;
            const glm::vec3 n(std::sin(polar) * std::sin(a), std::cos(polar), std::sin(polar) * std::cos(a));
            const glm::vec3 p = n * 0.5f + glm::vec3(0, shift, 0);
            addVertex(m, p, n, {t, (p.y + height / 2) / height});
        }
    }
    const uint32_t stride = kSegments + 1;
    for (uint32_t r = 0; r + 1 < rows.size(); ++r)
        for (uint32_t s = 0; s < kSegments; ++s) {
            const uint32_t a = r * stride + s, b = (r + 1) * stride + s;
            addQuad(m, a, b, b + 1, a + 1);
        }
    return m;
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

ShapeMesh buildShape(MeshRenderer::Shape shape) {
    ShapeMesh m;
    switch (shape) {
        case MeshRenderer::Shape::Box: m = box(); break;
        case MeshRenderer::Shape::Cylinder: m = cylinder(); break;
        case MeshRenderer::Shape::Sphere: m = roundShape(0); break;
        case MeshRenderer::Shape::Capsule: m = roundShape(0.5f); break;
        case MeshRenderer::Shape::Plane: m = plane(); break;
    }
    orientTriangles(m);
    return m;
}

ShapeMesh meshOf(const Model::Primitive& part) {
    ShapeMesh m;
    m.vertices.reserve(part.positions.size());
    for (size_t i = 0; i < part.positions.size(); ++i) {
        const Vec3& p = part.positions[i];
        const Vec3 n = i < part.normals.size() ? part.normals[i] : Vec3(0, 1, 0);
        const Vec2 uv = i < part.uvs.size() ? part.uvs[i] : Vec2(0, 0);
        ShapeVertex v{p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y};
        if (i < part.colors.size()) {
            const Color& c = part.colors[i];
            const float rgba[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < 4; ++k) v.color[k] = toByte(rgba[k]);
        }
        v.surface[0] = toByte(part.metallic);
        v.surface[1] = toByte(part.roughness);
        m.vertices.push_back(v);
    }
    m.indices = part.indices;
    orientTriangles(m);
    return m;
}

}  // namespace bh
