// The 3D view's shader programs: lit shapes with shadow and fog, and the depth-only shadow pass.
#pragma once

#include <string>

#include "platform/display/gl.h"

namespace bh {

/// A linked program; the uniform locations the renderer sets are looked up once.
struct SceneProgram {
    GLuint id = 0;
    GLint model = -1, normalMatrix = -1, viewProj = -1, lightViewProj = -1, uvTransform = -1, color = -1, textured = -1,
          texture = -1, shadowMap = -1, shadowOn = -1, lightDir = -1, lightColor = -1, ambient = -1,
          cameraPos = -1, fog = -1, fogColor = -1, shadowTexel = -1;
};

/// The program that draws lit, textured, fogged shapes. Throws std::runtime_error with the
/// compiler's message when it does not build.
SceneProgram buildShapeProgram();
/// The program that writes only depth, for the shadow map. Throws like buildShapeProgram.
SceneProgram buildDepthProgram();

}  // namespace bh
