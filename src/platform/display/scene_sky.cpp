#include "platform/display/scene_sky.h"

#include <glm/gtc/type_ptr.hpp>

#include "platform/display/scene_shaders.h"

namespace bh {

namespace {

// One triangle that covers the screen, made from the vertex number alone; it sits on the far plane.
const char* kVertex = R"(#version 330 core
out vec2 ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The pixel's view direction from the inverse view-projection; its height above the horizon picks
// the gradient, its angle to the sun the glow and the disc.
const char* kFragment = R"(#version 330 core
in vec2 ndc;
out vec4 fragColor;
uniform mat4 invViewProj;
uniform vec3 eye;
uniform vec3 zenith;
uniform vec3 horizon;
uniform vec3 toSun;
uniform vec3 sunColor;
uniform float sunCos;
void main() {
    vec4 far = invViewProj * vec4(ndc, 1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - eye);
    vec3 c = mix(horizon, zenith, smoothstep(0.0, 0.45, d.y));
    c = mix(c, horizon * 0.92, smoothstep(0.0, -0.25, d.y));
    float s = dot(d, toSun);
    c += sunColor * (0.28 * pow(max(s, 0.0), 40.0));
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
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

}  // namespace bh
