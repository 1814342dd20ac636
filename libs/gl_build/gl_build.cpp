// Compiling, linking and setting inputs; see gl_build.h. Objects a build makes and does not
// keep are deleted here, so repeated rebuilds keep the driver's memory flat.
#include "gl_build/gl_build.h"

namespace gl_build {

namespace {

// The implementation's log usually ends in a line end of its own; the message adds one, so
// the log's own is dropped rather than leaving an empty line on the console.
std::string trimmed(std::string log) {
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
    log.pop_back();
  return log;
}

// Info logs come with a terminating NUL counted in their length; a length of 0 gives "".
// Shader and program logs are read alike, through their own pair of calls.
std::string infoLog(GLuint object, PFNGLGETSHADERIVPROC getParameter,
                    PFNGLGETSHADERINFOLOGPROC getLog) {
  GLint length = 0;
  getParameter(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0)
    getLog(object, length, nullptr, log.data());
  return trimmed(log.data());
}

} // namespace

GLuint compileStage(GLenum type, const std::string &source, std::string &log) {
  const GLuint shader = glCreateShader(type);
  const char *text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE)
    return shader;
  log = infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
  glDeleteShader(shader);
  return 0;
}

GLuint link(GLuint vertex, GLuint fragment, std::string &log,
            const std::vector<std::pair<GLuint, const char *>> &attributes) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  for (const auto &attribute : attributes)
    glBindAttribLocation(program, attribute.first, attribute.second);
  glLinkProgram(program);
  // The program keeps its linked executable; the stage objects are needed no more.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE)
    return program;
  log = programLog(program);
  glDeleteProgram(program);
  return 0;
}

std::string programLog(GLuint program) {
  return infoLog(program, glGetProgramiv, glGetProgramInfoLog);
}

void setUniform(GLint location, frame_inputs::Type type, const float *v) {
  using frame_inputs::Type;
  switch (type) {
  case Type::FLOAT:
    glUniform1f(location, v[0]);
    break;
  case Type::INT:
    glUniform1i(location, GLint(v[0]));
    break;
  case Type::VEC2:
    glUniform2f(location, v[0], v[1]);
    break;
  case Type::VEC3:
    glUniform3f(location, v[0], v[1], v[2]);
    break;
  case Type::VEC4:
    glUniform4f(location, v[0], v[1], v[2], v[3]);
    break;
  case Type::FLOAT4:
    glUniform1fv(location, 4, v);
    break;
  case Type::VEC3X4:
    glUniform3fv(location, 4, v);
    break;
  }
}

const std::vector<PassFormat> &passFormats() {
  static const std::vector<PassFormat> formats = {
      {"rgba8", GL_RGBA8}, {"rgba16f", GL_RGBA16F}, {"rgba32f", GL_RGBA32F}};
  return formats;
}

const PassFormat *passFormat(GLenum internal) {
  for (const PassFormat &format : passFormats())
    if (format.internal == internal)
      return &format;
  return nullptr;
}

const PassFormat *passFormat(const std::string &name) {
  for (const PassFormat &format : passFormats())
    if (name == format.name)
      return &format;
  return nullptr;
}

} // namespace gl_build
