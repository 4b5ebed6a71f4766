// GLSL 330 sources of the 3D view and their compilation. The shape program comes in variants
// (shadowed or not, textured or not, model surface or plain) made by defines, so that a software
// rasteriser runs no lookup or term a pixel does not need.
#include "platform/display/scene_shaders.h"

#include <stdexcept>
#include <vector>

namespace bh {
namespace {

// Holds the GLSL text of the lit shape and depth-only programs and turns it into linked GL
// programs. A builder picks a header with the #version line and any defines, link() puts it in
// front of both stages, buildGlProgram() compiles and links them, and link() then records the
// uniform locations. The sources carry no #version of their own, so they cannot be compiled
// without that header. The two shape stages must keep their varyings and #if nesting in step, and
// the attribute locations must match the constants in the header file. Failures at any stage
// surface as std::runtime_error.
const char* kShapeVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
// Per instance: one draw takes every shape of a kind that shares the program and the texture.
layout(location = 3) in mat4 iModel;
layout(location = 7) in mat3 iNormalMatrix;  // inverse transpose of iModel: keeps normals upright under scale
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec4 iUvTransform;  // xy: repeats, zw: offset
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;  // to the shadow map's texture coordinates and depth (0..1)
uniform vec3 uLightDir;       // the way the light travels
uniform vec3 uCameraPos;
uniform vec3 uFog;            // start, end, on (1) or off (0)
out vec2 vUv;
out vec2 vLight;  // direct light on the front and on the back face (planes are seen from both sides)
out vec2 vSky;    // how much of the sky the front and the back face see (0 facing down, 1 up)
out float vFog;
flat out vec4 vColor;
#if SHADOWED
out vec3 vShadow;  // shadow map coordinates, depth less the bias
#endif
#if SURFACED
// A model's part is lit per vertex in full: the pixel only adds the sun, times its shadow, to the
// rest (the sky and the sheen), which costs it less than the plain program's own light.
layout(location = 12) in vec4 aColor;    // the model's vertex colour: baked dirt and wear
layout(location = 13) in vec2 aSurface;  // its material's metallic and roughness
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec3 vAmbient;  // what the surface shows in shade
out vec4 vSun;      // rgb: what the sun adds where it reaches; a: how much more opaque glass gets
#if TEXTURED
out vec3 vSpecular;  // the sun's highlight, kept apart from the light the texture takes
#endif
#endif
void main() {
    vec4 world = iModel * vec4(aPos, 1.0);
    vec3 n = normalize(iNormalMatrix * aNormal);
    vColor = iColor;
    float facing = dot(n, -uLightDir);
    vLight = vec2(max(facing, 0.0), max(-facing, 0.0));
    vSky = vec2(0.5 + 0.5 * n.y, 0.5 - 0.5 * n.y);
#if SURFACED
    // Smooth surfaces get a sharp, bright highlight (Blinn-Phong, normalised so that sharper is
    // brighter at its peak), rough ones a faint broad one; metal tints it with its colour. Rough
    // metal looks like any rough surface, so the metal look fades with the roughness.
    vec3 toEye = normalize(uCameraPos - world.xyz);
    float smoothness = 1.0 - aSurface.y;
    float metal = aSurface.x * smoothness;
    float shininess = exp2(1.0 + 6.0 * smoothness);
    float highlight = pow(max(dot(n, normalize(toEye - uLightDir)), 0.0), shininess) * (shininess + 8.0) * 0.125;
    vec3 reflectance = mix(vec3(0.04), iColor.rgb * aColor.rgb, metal);
    vec3 specular = facing > 0.0 ? uLightColor * reflectance * (highlight * smoothness) : vec3(0.0);
    // Smooth paint and glass mirror the sky where they are seen at a glancing angle (Schlick's
    // approximation of the reflectance), which is what tells a lacquer from a plastic. Metal
    // mirrors the sky above and the ground below all over: its ambient is taken along the
    // mirrored view rather than the normal, and it scatters less of the sun.
    float mirrored = reflect(-toEye, n).y;
    float glance = 1.0 - max(dot(n, toEye), 0.0);
    float sheen = (0.04 + 0.96 * glance * glance * glance * glance * glance) * smoothness * smoothness *
                  (1.0 - metal) * clamp(0.5 + mirrored, 0.0, 1.0);
    float skyward = mix(vSky.x, 0.5 + 0.5 * mirrored, metal);
    // The plain program's ambient (sky above, warmer ground below), here per vertex.
    vec3 ambient = uAmbient * mix(vec3(0.78, 0.72, 0.62), vec3(1.1, 1.1, 1.18), skyward);
    vec3 sun = uLightColor * (vLight.x * (1.0 - 0.6 * metal));
    vec3 sky = uAmbient * (2.0 * sheen);
#if TEXTURED
    vAmbient = aColor.rgb * ambient + sky;
    vSun = vec4(aColor.rgb * sun, 0.0);
    vSpecular = specular;
#else
    vec3 tint = iColor.rgb * aColor.rgb;
    vAmbient = tint * ambient + sky;
    vSun = vec4(tint * sun + specular, 0.0);
#endif
    vSun.a = dot(specular, vec3(0.333)) + sheen;
#endif
    vUv = aUv * iUvTransform.xy + iUvTransform.zw;
    vFog = uFog.z > 0.5 ? clamp((distance(world.xyz, uCameraPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0) : 0.0;
#if SHADOWED
    vec4 p = uLightViewProj * world;
    // Surfaces turned away from the light need a larger bias.
    vShadow = vec3(p.xy, p.z - mix(0.0015, 0.0004, abs(facing)));
#endif
    gl_Position = uViewProj * world;
}
)";

// Its inputs must match the vertex stage's outputs by name and type in each variant; vSpecular,
// for one, exists only when both SURFACED and TEXTURED are 1. The shadow lookup yields 0 to 1 and
// scales just the sun's share, so a fully shadowed pixel still shows its ambient light. Fog is
// mixed in last and changes the colour but not the alpha: with fog from 10 to 50, a point 30 away
// has vFog 0.5 and ends up halfway to uFogColor.
const char* kShapeFragment = R"(
in vec2 vUv;
in vec2 vLight;
in vec2 vSky;
in float vFog;
flat in vec4 vColor;
#if SHADOWED
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
#endif
#if TEXTURED
uniform sampler2D uTexture;
#endif
#if SURFACED
in vec3 vAmbient;
in vec4 vSun;
#if TEXTURED
in vec3 vSpecular;
#endif
#endif
uniform vec3 uLightColor;  // colour times intensity
uniform vec3 uAmbient;
uniform vec3 uFogColor;
out vec4 fragColor;

void main() {
#if SURFACED
#if SHADOWED
    float sunlit = texture(uShadowMap, vShadow);
#else
    float sunlit = 1.0;
#endif
#if TEXTURED
    vec4 tex = texture(uTexture, vUv);
    vec3 rgb = tex.rgb * (vAmbient + vSun.rgb * sunlit) + vSpecular * sunlit;
    float alpha = vColor.a * tex.a;
#else
    vec3 rgb = vAmbient + vSun.rgb * sunlit;
    float alpha = vColor.a;
#endif
    // A highlight and the sheen show on glass too: they make a pane as opaque as they are bright.
    fragColor = vec4(mix(rgb, uFogColor, vFog), min(1.0, alpha + vSun.a));
#else
    vec4 base = vColor;
#if TEXTURED
    base *= texture(uTexture, vUv);
#endif
    float light = gl_FrontFacing ? vLight.x : vLight.y;
#if SHADOWED
    // One lookup with linear filtering blends 2 x 2 depth comparisons; outside the map the
    // border (depth 1) leaves the point lit.
    light *= texture(uShadowMap, vShadow);
#endif
    // Ambient light from the sky above and the warmer bounce from the ground below, so that no
    // face turned from the sun goes black.
    float sky = gl_FrontFacing ? vSky.x : vSky.y;
    vec3 ambient = uAmbient * mix(vec3(0.78, 0.72, 0.62), vec3(1.1, 1.1, 1.18), sky);
    vec3 rgb = base.rgb * (ambient + uLightColor * light);
    fragColor = vec4(mix(rgb, uFogColor, vFog), base.a);
#endif
}
)";

// Takes position and model matrix from the same locations, 0 and 3, as the shape program, so one
// vertex layout can serve both. The matrix goes into uViewProj and must give clip space (-1..1),
// whereas the shape program's uLightViewProj gives 0..1, so the two matrices are not
// interchangeable.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 iModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * iModel * vec4(aPos, 1.0); }
)";

// The body can be empty because the depth comes from the rasteriser, not from a shader output; no
// colour is defined.
const char* kDepthFragment = R"(
void main() {}
)";

// Returns a shader object that the caller must delete. On failure it deletes its own shader before
// throwing, so the caller has only its earlier objects to clean up.
GLuint compile(GLenum kind, const std::string& source, const std::string& what) {
    const GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    // glShaderSource wants an array of string pointers, hence the named pointer whose address is
    // passed. The null length array means the text ends at its zero byte, and GL copies it during
    // the call.
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The reported length counts the terminating zero and is 0 when there is no log. Keeping
        // at least one zeroed byte makes log.data() a valid empty string in that case.
        std::vector<char> log(static_cast<size_t>(len > 0 ? len : 1));
        glGetShaderInfoLog(s, len, nullptr, log.data());
        // Has to follow the log query, since the log goes away with the shader.
        glDeleteShader(s);
        throw std::runtime_error(what + " does not compile: " + log.data());
    }
    return s;
}

// Looks up the same names in whichever program it is given. A uniform the program does not declare
// or use gets -1, which the glUniform calls silently ignore, so a renderer can set the fields
// without asking for the variant: shadowMap is -1 when SHADOWED is 0, and the depth program has
// only viewProj.
SceneProgram link(const std::string& header, const char* vertex, const char* fragment) {
    SceneProgram p;
    // The header goes first because #version must precede everything but comments and white space.
    // Both stages get the same one, so their #if branches agree.
    p.id = buildGlProgram(header + vertex, header + fragment, "3D shader");
    auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.viewProj = at("uViewProj");
    p.lightViewProj = at("uLightViewProj");
    p.texture = at("uTexture");
    p.shadowMap = at("uShadowMap");
    p.lightDir = at("uLightDir");
    p.lightColor = at("uLightColor");
    p.ambient = at("uAmbient");
    p.cameraPos = at("uCameraPos");
    p.fog = at("uFog");
    p.fogColor = at("uFogColor");
    return p;
}

}  // namespace

// The caller owns the returned program and deletes it with glDeleteProgram. Both shaders are
// released whether or not the link succeeds.
GLuint buildGlProgram(const std::string& vertex, const std::string& fragment, const std::string& what) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, what);
    GLuint fs = 0;
    // compile() cleans up only its own shader, so a failing fragment stage would leak the finished
    // vertex shader without this catch.
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragment, what);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    const GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // Deleting an attached shader only marks it; GL frees it once the program is deleted. Doing
    // this before the status check covers both outcomes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        // Zero-filled, so the message is still a valid string if the driver writes nothing; a log
        // over 1023 characters is cut short.
        char text[1024] = {};
        glGetProgramInfoLog(id, sizeof text, nullptr, text);
        glDeleteProgram(id);
        throw std::runtime_error(what + " does not link: " + text);
    }
    return id;
}

// Compiles afresh on each call, so a caller should keep the result per variant; the three flags
// allow eight.
SceneProgram buildShapeProgram(ShapeVariant variant) {
    // Each macro is defined as 0 or 1 because the sources test it with #if, not #ifdef. Shadowed
    // alone gives SHADOWED 1, TEXTURED 0, SURFACED 0. The final newline keeps the last define
    // apart from the source that follows.
    const std::string header = std::string("#version 330 core\n#define SHADOWED ") + (variant.shadowed ? "1" : "0") +
                               "\n#define TEXTURED " + (variant.textured ? "1" : "0") +
                               "\n#define SURFACED " + (variant.surfaced ? "1" : "0") + "\n";
    return link(header, kShapeVertex, kShapeFragment);
}

// Needs no defines, as the depth sources have no #if branches.
SceneProgram buildDepthProgram() { return link("#version 330 core\n", kDepthVertex, kDepthFragment); }

}  // namespace bh
