/*
 * Describes the render components' fields to the engine by text name and member pointer, some with
 * a numeric range, and registers the component types. registerRenderTypes is the entry point, and
 * the describe functions supply the field lists. Nothing is drawn here, and the default values
 * stay in the class definitions.
 */
#include "platform/engine/render.h"

#include "platform/engine/particles.h"

namespace bh {

void Camera::describe(TypeBuilder<Camera>& t) {
    t.field("depth", &Camera::depth);
    // Keeps the angle strictly between 0 and 180 degrees, since a perspective projection uses
    // tan(angle / 2), which is 0 at one end and unbounded at the other.
    t.field("fieldOfView", &Camera::fieldOfView).range(1, 179);
    t.field("nearClip", &Camera::nearClip).range(0, 1e6);
    t.field("farClip", &Camera::farClip).range(0, 1e7);
    t.field("clearSky", &Camera::clearSky);
}

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.field("shape", &MeshRenderer::shape);
    t.field("model", &MeshRenderer::model);
    t.field("material", &MeshRenderer::material);
    t.field("color", &MeshRenderer::color);
    t.field("textureScale", &MeshRenderer::textureScale);
    t.field("castShadows", &MeshRenderer::castShadows);
}

void DirectionalLight::describe(TypeBuilder<DirectionalLight>& t) {
    t.field("color", &DirectionalLight::color);
    t.field("intensity", &DirectionalLight::intensity).range(0, 100);
    t.field("shadows", &DirectionalLight::shadows);
}

void SceneLook::describe(TypeBuilder<SceneLook>& t) {
    t.field("skyColor", &SceneLook::skyColor);
    t.field("horizonColor", &SceneLook::horizonColor);
    t.field("sunSize", &SceneLook::sunSize).range(0, 20);
    t.field("ambientColor", &SceneLook::ambientColor);
    t.field("fog", &SceneLook::fog);
    t.field("fogColor", &SceneLook::fogColor);
    t.field("fogStart", &SceneLook::fogStart).range(0, 1e7);
    t.field("fogEnd", &SceneLook::fogEnd).range(0, 1e7);
}

void registerRenderTypes(Registry& r) {
    // These numbers must match the enumerators of MeshRenderer::Shape, for example Plane is 4 in
    // both; a new shape needs a pair here too.
    r.enumeration<MeshRenderer::Shape>({{"Box", 0}, {"Cylinder", 1}, {"Sphere", 2}, {"Capsule", 3}, {"Plane", 4}});
    r.component<Camera>("Camera");
    r.component<MeshRenderer>("MeshRenderer");
    r.component<DirectionalLight>("DirectionalLight");
    r.component<SceneLook>("SceneLook");
    r.component<ParticleSystem>("ParticleSystem");
    // Neither check takes `r`, so calling this function for a second registry runs both again.
    addModelCheck();
    addTextureCheck();
}

}  // namespace bh
