#include "platform/display/scene_sky.h"

#include <glm/gtc/type_ptr.hpp>

#include "platform/display/scene_shaders.h"

namespace bh {

namespace {

// One triangle that covers the screen, made from the vertex number alone; it sits on the far plane.
// The view direction through each corner is worked out here: the far point's homogeneous
// coordinates less the eye scaled by their w point the same way as the far point less the eye, and
// are linear across the screen, so the interpolated value needs only normalising per pixel.
const char* kVertex = R"(#version 330 core
uniform mat4 invViewProj;
uniform vec3 eye;
out vec3 dir;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 far = invViewProj * vec4(p, 1.0, 1.0);
    dir = far.xyz - eye * far.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The pixel's height above the horizon picks the gradient, its angle to the sun the glow and the disc.
const char* kFragment = R"(#version 330 core
in vec3 dir;
out vec4 fragColor;
uniform vec3 zenith;
uniform vec3 horizon;
uniform vec3 toSun;
uniform vec3 sunColor;
uniform float sunCos;
void main() {
    vec3 d = normalize(dir);
    vec3 c = mix(horizon, zenith, smoothstep(0.0, 0.45, d.y));
    c = mix(c, horizon * 0.92, smoothstep(0.0, -0.25, d.y));
    float s = dot(d, toSun);
    // The glow falls off as the 40th power of the cosine, by squaring (cheaper than pow).
    float g = max(s, 0.0);
    float g8 = g * g;
    g8 *= g8;
    g8 *= g8;
    float g32 = g8 * g8;
    g32 *= g32;
    c += sunColor * (0.28 * g32 * g8);
    if (sunCos < 1.0) c = mix(c, vec3(1.0, 0.97, 0.88), smoothstep(sunCos, sunCos + 0.0003, s));
    fragColor = vec4(c, 1.0);
}
)";

}  // namespace

void SkyDrawer::init() {
    if (program_) return;
    program_ = buildGlProgram(kVertex, kFragment, "sky");
    invViewProj_ = glGetUniformLocation(program_, "invViewProj");
    eye_ = glGetUniformLocation(program_, "eye");
    zenith_ = glGetUniformLocation(program_, "zenith");
    horizon_ = glGetUniformLocation(program_, "horizon");
    toSun_ = glGetUniformLocation(program_, "toSun");
    sunColor_ = glGetUniformLocation(program_, "sunColor");
    sunCos_ = glGetUniformLocation(program_, "sunCos");
    glGenVertexArrays(1, &vao_);  // the core profile draws only with a vertex array bound
}

void SkyDrawer::release() {
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    program_ = 0;
    vao_ = 0;
}

void SkyDrawer::draw(const Mat4& viewProj, const Vec3& eye, const Color& zenith, const Color& horizon,
                     const Vec3& toSun, const Vec3& sunColor, float sunCos) {
    if (!program_) return;
    const Mat4 inv = glm::inverse(viewProj);
    glUseProgram(program_);
    glUniformMatrix4fv(invViewProj_, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(eye_, 1, glm::value_ptr(eye));
    glUniform3f(zenith_, zenith.r, zenith.g, zenith.b);
    glUniform3f(horizon_, horizon.r, horizon.g, horizon.b);
    glUniform3fv(toSun_, 1, glm::value_ptr(toSun));
    glUniform3fv(sunColor_, 1, glm::value_ptr(sunColor));
    glUniform1f(sunCos_, sunCos);
    // Only where nothing was drawn: the depth there is still the clear's 1, which the triangle on
    // the far plane equals; the rest of the frame is covered and not shaded twice.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

}  // namespace bh
