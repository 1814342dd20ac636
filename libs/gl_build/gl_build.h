// Building GLSL programs and setting their inputs, the one way the engine, the frame trial and
// the text panel do it: a stage compiled with its info log, two stages linked (the stage
// objects deleted either way), a value of frame_inputs' types set on a location, and the
// formats a render pass may draw into. Needs a current OpenGL context with its entry points
// loaded.
#pragma once

#include "frame_inputs/frame_inputs.h"

#include <GL/glew.h>

#include <string>
#include <utility>
#include <vector>

namespace gl_build {

// One stage: the shader object, or 0 with the implementation's info log in `log` (the object
// then deleted).
GLuint compileStage(GLenum type, const std::string &source, std::string &log);

// Links `vertex` and `fragment` into a program, with the attribute locations given bound
// first; both stage objects are deleted whatever happens. The program, or 0 with the link's
// info log in `log`.
GLuint link(GLuint vertex, GLuint fragment, std::string &log,
            const std::vector<std::pair<GLuint, const char *>> &attributes = {});

// A program object's info log, without the line end that usually closes it.
std::string programLog(GLuint program);

// Sets `values` (components(type) floats) on `location` of the program in use; -1 is a
// location OpenGL ignores.
void setUniform(GLint location, frame_inputs::Type type, const float *values);

// A format a render pass draws into: its name in the configuration and its internal format.
struct PassFormat {
  const char *name;
  GLenum internal;
};
const std::vector<PassFormat> &passFormats();
// The format of that internal format or name, or null for one that is none of them.
const PassFormat *passFormat(GLenum internal);
const PassFormat *passFormat(const std::string &name);

} // namespace gl_build
