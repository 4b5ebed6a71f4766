#include "platform/engine/math.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;
}

float wrapDegrees(float d) {
    float w = std::fmod(d, 360.0f);
    if (w < 0) w += 360.0f;
    if (w >= 360.0f || w == 0) w = 0;  // -tiny + 360 rounds to 360 in float; -0 reads as plain 0
    return w;
}

Quat quatAngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(degrees * kDeg, glm::normalize(axis)); }

Quat quatFromEuler(const Vec3& e) {
    const Quat qy = glm::angleAxis(e.y * kDeg, Vec3(0, 1, 0));
    const Quat qx = glm::angleAxis(e.x * kDeg, Vec3(1, 0, 0));
    const Quat qz = glm::angleAxis(e.z * kDeg, Vec3(0, 0, 1));
    return qy * qx * qz;
}

Vec3 eulerFromQuat(const Quat& q) {
    // R = Ry * Rx * Rz gives R12 = -sin(x), R02 / R22 = tan(y), R10 / R11 = tan(z).
    // glm matrices are column-major: m[col][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sx), y, z;
    if (std::fabs(sx) < 0.9999995f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put the whole turn into yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return Vec3(wrapDegrees(x / kDeg), wrapDegrees(y / kDeg), wrapDegrees(z / kDeg));
}

Quat quatLookRotation(const Vec3& forward, const Vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-7f) return Quat(1, 0, 0, 0);
    const Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Up is parallel to forward: pick any perpendicular right.
        r = glm::cross(std::fabs(f.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns
    return glm::normalize(glm::quat_cast(m));
}

}  // namespace bh
