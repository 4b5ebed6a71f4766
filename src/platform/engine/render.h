// What the 3D view draws, as scene components: cameras, shapes with materials, the sun and the
// look of the sky. Headless they are plain data; the window build draws them.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/assets.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace bh {

/// A view into the scene from its object (looking along the object's forward, +Z). Every active
/// camera draws, in order of depth: lower first, higher on top. Views are switched by activating
/// and deactivating camera objects.
class Camera : public Component {
public:
    int depth = 0;
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.1f;   // metres
    float farClip = 500;     // metres
    /// true: clears to the sky colour first; false: draws over the cameras below (depth cleared).
    bool clearSky = true;
    static void describe(TypeBuilder<Camera>& t);
};

/// A shape drawn at its object's world pose. Shapes are unit sized around the object's origin: a box
/// of 1 x 1 x 1, a cylinder and a capsule standing along Y (diameter 1, height 1 and 2), a sphere of
/// diameter 1, a plane of 1 x 1 facing up (+Y). The transform's scale sizes them.
class MeshRenderer : public Component {
public:
    enum class Shape { Box = 0, Cylinder = 1, Sphere = 2, Capsule = 3, Plane = 4 };
    Shape shape = Shape::Box;
    /// A model ("models/x.glb") drawn instead of `shape` when set, at the same pose and scale.
    std::shared_ptr<Model> model;
    /// Colour, main texture and texture offset; without one the shape is drawn in `color`.
    std::shared_ptr<Material> material;
    /// Multiplied with the material's colour; alpha below 1 draws it see-through (water, glass).
    Color color{1, 1, 1, 1};
    /// Texture repeats across the shape (a terrain plane of 200 m might use 50 x 50).
    Vec2 textureScale{1, 1};
    bool castShadows = true;
    static void describe(TypeBuilder<MeshRenderer>& t);
};

/// Sunlight shining along its object's forward; the first active one lights the scene.
class DirectionalLight : public Component {
public:
    Color color{1, 0.97f, 0.9f, 1};
    float intensity = 1;
    bool shadows = true;
    static void describe(TypeBuilder<DirectionalLight>& t);
};

/// Sky colour, ambient light and distance fog of the scene; the first active one counts.
/// Without one: a light blue sky, no fog.
class SceneLook : public Component {
public:
    Color skyColor{0.55f, 0.73f, 0.9f, 1};   // the clear colour; overhead when a horizon is given
    /// With alpha above 0 the sky is a gradient from this colour at the horizon up to `skyColor`,
    /// with the sun's disc where the light comes from (alpha 0: a flat sky of `skyColor`).
    Color horizonColor{0, 0, 0, 0};
    float sunSize = 2.5f;  // the sun disc's width, degrees (0: glow only)
    Color ambientColor{0.38f, 0.4f, 0.45f, 1};
    bool fog = true;
    Color fogColor{0.7f, 0.78f, 0.86f, 1};
    float fogStart = 80;  // metres from the camera
    float fogEnd = 400;
    static void describe(TypeBuilder<SceneLook>& t);
};

/// Registers the components above.
void registerRenderTypes(Registry& r);

}  // namespace bh
