// GLSL 330 sources of the 3D view and their compilation.
#include "platform/display/scene_shaders.h"

#include <stdexcept>
#include <vector>

namespace bh {
namespace {

// Attribute locations 0, 1 and 2 must match the vertex array setup in SceneRenderer's init. The
// world position is computed once and feeds the screen position, the shadow lookup and the fog
// distance. With 4 repeats and an offset of 0.5, a mesh coordinate of 0.25 becomes 1.5.
const char* kShapeVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;  // inverse transpose of uModel: keeps normals upright under scale
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec4 uUvTransform;  // xy: repeats, zw: offset
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vLightPos;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv * uUvTransform.xy + uUvTransform.zw;
    vLightPos = uLightViewProj * world;
    gl_Position = uViewProj * world;
}
)";

// Points outside the shadow map count as lit, so shadows simply end at its border. The bias is in
// map depth: over the renderer's 250 m light volume, 0.0004 is 0.1 m and 0.0015 is 0.375 m.
// Flipping the normal on back faces lights planes from both sides and relies on the clockwise
// front face set in drawCamera. Fog from 50 to 150 is half mixed in at distance 100.
const char* kShapeFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vLightPos;
uniform vec4 uColor;
uniform bool uTextured;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform bool uShadowOn;
uniform float uShadowTexel;
uniform vec3 uLightDir;    // the way the light travels
uniform vec3 uLightColor;  // colour times intensity
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFog;         // start, end, on (1) or off (0)
uniform vec3 uFogColor;
out vec4 fragColor;

// Fraction of light reaching this point over a 3 x 3 texel area: four filtered lookups, each
// blending 2 x 2 comparisons, half a texel off the centre.
float lit(float facing) {
    if (!uShadowOn) return 1.0;
    vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // Surfaces turned away from the light need a larger bias.
    float z = p.z - mix(0.0015, 0.0004, facing);
    float h = 0.5 * uShadowTexel;
    return 0.25 * (texture(uShadowMap, vec3(p.x - h, p.y - h, z)) + texture(uShadowMap, vec3(p.x + h, p.y - h, z)) +
                   texture(uShadowMap, vec3(p.x - h, p.y + h, z)) + texture(uShadowMap, vec3(p.x + h, p.y + h, z)));
}

void main() {
    vec4 base = uColor;
    if (uTextured) base *= texture(uTexture, vUv);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float facing = max(dot(n, -uLightDir), 0.0);
    float light = facing > 0.0 ? facing * lit(facing) : 0.0;
    vec3 rgb = base.rgb * (uAmbient + uLightColor * light);
    if (uFog.z > 0.5) {
        float d = distance(vWorld, uCameraPos);
        float f = clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
        rgb = mix(rgb, uFogColor, f);
    }
    fragColor = vec4(rgb, base.a);
}
)";

// Here uViewProj receives the light's matrix. The shape vertex arrays are reused, and their
// normals and texture coordinates are ignored.
const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";

// Depth is written without any shader output, and the shadow framebuffer has no colour buffer.
const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// The caller owns the returned shader. On failure the shader is deleted before the throw, so
// nothing is left to free.
GLuint compile(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one zeroed char keeps the text terminated even when the driver reports an empty
        // log.
        std::vector<char> text(static_cast<size_t>(len > 0 ? len : 1));
        glGetShaderInfoLog(s, len, nullptr, text.data());
        glDeleteShader(s);
        throw std::runtime_error(std::string("3D shader does not compile: ") + text.data());
    }
    return s;
}

SceneProgram link(const char* vertex, const char* fragment) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        // The caller never sees the vertex shader, so it must be freed here before the error
        // travels on.
        glDeleteShader(vs);
        throw;
    }
    SceneProgram p;
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    // GL only marks attached shaders for deletion and frees them with the program, so release()
    // needs to delete just the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetProgramInfoLog(p.id, sizeof text, nullptr, text);
        glDeleteProgram(p.id);
        throw std::runtime_error(std::string("3D shader does not link: ") + text);
    }
    // A name the program does not use yields -1, which glUniform calls silently ignore. That lets
    // both programs share one struct, but a misspelt name raises no error either.
    auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.model = at("uModel");
    p.normalMatrix = at("uNormalMatrix");
    p.viewProj = at("uViewProj");
    p.lightViewProj = at("uLightViewProj");
    p.uvTransform = at("uUvTransform");
    p.color = at("uColor");
    p.textured = at("uTextured");
    p.texture = at("uTexture");
    p.shadowMap = at("uShadowMap");
    p.shadowOn = at("uShadowOn");
    p.shadowTexel = at("uShadowTexel");
    p.lightDir = at("uLightDir");
    p.lightColor = at("uLightColor");
    p.ambient = at("uAmbient");
    p.cameraPos = at("uCameraPos");
    p.fog = at("uFog");
    p.fogColor = at("uFogColor");
    return p;
}

}  // namespace

// Both builders need a current GL context and throw on failure; init catches that and leaves the
// 3D view off.
SceneProgram buildShapeProgram() { return link(kShapeVertex, kShapeFragment); }
SceneProgram buildDepthProgram() { return link(kDepthVertex, kDepthFragment); }

}  // namespace bh
