// The sky behind the 3D view when a scene's look asks for one: a gradient from the horizon colour
// up to the sky colour overhead, and the sun's disc with a soft glow where the light comes from.
#pragma once

#include "platform/display/gl.h"
#include "platform/engine/math.h"

namespace bh {

class SkyDrawer {
public:
    ~SkyDrawer() { release(); }
    /// Builds the program; throws std::runtime_error when it does not build.
    void init();
    void release();
    /// Fills what is still clear of the bound frame (depth 1) with the sky as seen from `eye` through
    /// `viewProj`, leaving the depth alone: drawn after the opaque shapes, it shades only the pixels
    /// they left. Leaves the depth test on with GL_LESS. `toSun` points at the sun (unit); `sunCos` is
    /// the cosine of the disc's radius (1: no disc).
    void draw(const Mat4& viewProj, const Vec3& eye, const Color& zenith, const Color& horizon, const Vec3& toSun,
              const Vec3& sunColor, float sunCos);

private:
    GLuint program_ = 0, vao_ = 0;
    GLint invViewProj_ = -1, eye_ = -1, zenith_ = -1, horizon_ = -1, toSun_ = -1, sunColor_ = -1, sunCos_ = -1;
};

}  // namespace bh
