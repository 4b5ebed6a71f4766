// OpenGL 3.3 core for the window build. Mesa's and the vendors' libOpenGL export every core
// function, so prototypes are enough; no loader is needed.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
