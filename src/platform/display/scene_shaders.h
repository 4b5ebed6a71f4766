// The 3D view's shader programs: lit shapes with shadow and fog, and the depth-only shadow pass.
#pragma once

#include <string>

#include "platform/display/gl.h"

namespace bh {

/// A linked program; the uniform locations the renderer sets are looked up once.
struct SceneProgram {
    GLuint id = 0;
    GLint viewProj = -1, lightViewProj = -1, texture = -1, shadowMap = -1, lightDir = -1, lightColor = -1, ambient = -1,
          cameraPos = -1, fog = -1, fogColor = -1;
};

/// What both programs read per instance (one shape), at these attribute locations: the model
/// matrix (3..6), the normal matrix (7..9), the colour (10) and the texture's repeats and offset
/// (11). The depth program reads only the model matrix.
struct ShapeInstance {
    float model[16];
    float normalMatrix[9];
    float color[4];
    float uvTransform[4];
};
constexpr unsigned kInstanceModelLocation = 3, kInstanceNormalLocation = 7, kInstanceColorLocation = 10,
                   kInstanceUvLocation = 11;

/// What a shape program does per pixel beyond the lit colour.
struct ShapeVariant {
    bool shadowed = false;  // one filtered lookup in the shadow map
    bool textured = false;  // the colour times the texture
    bool surfaced = false;  // a model's part: vertex colours, and the sun's highlight from its material
};
/// Where a model part's vertices keep their colour (4 normalised bytes) and their material's
/// metallic and roughness (2 normalised bytes); only the surfaced programs read them.
constexpr unsigned kVertexColorLocation = 12, kVertexSurfaceLocation = 13;

/// Compiles two shader sources and links them into a program. Throws std::runtime_error, starting
/// with `what` and ending with the compiler's or linker's message, when it does not build; nothing
/// is left behind then.
GLuint buildGlProgram(const std::string& vertex, const std::string& fragment, const std::string& what);

/// The program that draws lit shapes with distance fog, in `variant`. Lighting and fog are worked
/// out per vertex (the light is a distant sun, so that loses nothing on flat faces); only the
/// texture and the shadow lookup are per pixel. A surfaced program also works out the highlight
/// and the sheen per vertex (rounded parts show them best) and folds the vertex colour into its
/// light there, so that its pixel only adds the sun, times the shadow, to the rest. Throws
/// std::runtime_error with the compiler's message when it does not build.
SceneProgram buildShapeProgram(ShapeVariant variant);
/// The program that writes only depth, for the shadow map. Throws like buildShapeProgram.
SceneProgram buildDepthProgram();

}  // namespace bh
