// Vertex data of the unit shapes a MeshRenderer draws: position, normal and texture coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/render.h"

namespace bh {

/// One vertex as the shaders read it: position (xyz), normal (xyz), texture coordinate (uv).
struct ShapeVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

/// Triangles of a shape, counter-clockwise seen from outside.
struct ShapeMesh {
    std::vector<ShapeVertex> vertices;
    std::vector<uint32_t> indices;
};

/// The unit shape of `shape` at the sizes documented on MeshRenderer.
ShapeMesh buildShape(MeshRenderer::Shape shape);

/// A model part's triangles as the shaders read them (texture coordinates 0 where it has none).
ShapeMesh meshOf(const Model::Primitive& part);

}  // namespace bh
