// The window tests' own ground: a 3.3 core context exists and reads back what was drawn.
#include "gl_fixture.h"

namespace {

class GlContext : public bhtest::GlTest {};

TEST_F(GlContext, ClearsAndReadsBack) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 33);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto m = mean(pixels(), 0, 0, kWidth, kHeight);
    EXPECT_NEAR(m[0], 255, 1);
    EXPECT_NEAR(m[1], 0, 1);
}

}  // namespace
