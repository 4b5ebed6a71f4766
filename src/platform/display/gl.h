// OpenGL 3.3 core for the window build. Mesa's and the vendors' libOpenGL export every core
// function, so prototypes are enough; no loader is needed.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

/// Enables vertex attribute `location` of the bound vertex array and points it at the bound array
/// buffer: `size` components of `type` at byte `offset` of each `stride`-byte vertex. Unsigned
/// bytes are read as 0..1 (colours), everything else as it is.
inline void vertexAttribute(GLuint location, GLint size, GLenum type, GLsizei stride, size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, type, type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
}
