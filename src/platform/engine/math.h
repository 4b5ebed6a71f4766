// Vector, rotation and colour types of the engine, and the one Euler convention.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace bh {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// RGBA colour, each channel 0..1 (alpha may leave that range: the fader lets it rise above 1).
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

/// The colour a share `t` of the way from `a` to `b`, every channel alike.
inline Color mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

/// Rotation from Euler angles in degrees: yaw about Y, then pitch about X, then roll about Z,
/// applied as Ry * Rx * Rz.
Quat quatFromEuler(const Vec3& degrees);

/// Euler angles in degrees of a rotation, in the same convention, each component in [0, 360).
Vec3 eulerFromQuat(const Quat& q);

/// Rotation of `degrees` about a unit axis.
Quat quatAngleAxis(float degrees, const Vec3& axis);

/// Rotation whose forward (+Z) points along `forward` and whose up is as close to `up` as it can be.
Quat quatLookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

/// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float degrees);

}  // namespace bh
