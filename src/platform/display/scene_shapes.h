// Vertex data of the unit shapes a MeshRenderer draws: position, normal and texture coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/render.h"

namespace bh {

/// One vertex as the shaders read it: position (xyz), normal (xyz), texture coordinate (uv), and
/// for model parts the vertex colour and the material's metallic and roughness (bytes read as
/// 0..1; the unit shapes keep the white, rough defaults, which their program does not read).
struct ShapeVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    uint8_t color[4] = {255, 255, 255, 255};
    uint8_t surface[4] = {0, 255, 0, 0};  // metallic, roughness, unused
};

/// Triangles of a shape, counter-clockwise seen from outside.
struct ShapeMesh {
    std::vector<ShapeVertex> vertices;
    std::vector<uint32_t> indices;
};

/// The unit shape of `shape` at the sizes documented on MeshRenderer.
ShapeMesh buildShape(MeshRenderer::Shape shape);

/// A model part's triangles as the shaders read them (texture coordinates 0 and white where it has
/// none), with its material's metallic and roughness on every vertex.
ShapeMesh meshOf(const Model::Primitive& part);

}  // namespace bh
