// The offscreen target of a 3D view drawn below the window's resolution, and the pass that fills
// the window from it with bilinear filtering.
#pragma once

#include "platform/display/gl.h"

namespace bh {

class ScaledView {
public:
    ~ScaledView() { release(); }
    /// Builds the program; throws std::runtime_error when it does not build.
    void init();
    void release();
    /// Binds the target (colour and depth-stencil), sized width x height, for drawing.
    void bind(int width, int height);
    /// Covers all of framebuffer `target` (width x height) with the last drawn target, filtered.
    /// Leaves depth test, culling and blending off and depth writes on.
    void drawUp(GLuint target, int width, int height);

private:
    GLuint program_ = 0, vao_ = 0, fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace bh
