// Building the shader program from the two shader files; see shader.h for the contracts.
// Objects a build leaves behind (stage objects, replaced texture objects, a cleared program)
// are deleted here, so repeated reloads keep the driver's memory flat.
#include "shader.h"

#include "log.h"
#include "state.h"

#include "build_log/build_log.h"

#include "read_file.h"

#include <vector>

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

std::string shaderLog(GLuint shader) { return infoLog(shader, glGetShaderiv, glGetShaderInfoLog); }

// The program keeps its linked executable; the stage objects are needed no more.
void releaseStages() {
  if (vertexShader != 0) {
    if (program != 0)
      glDetachShader(program, vertexShader);
    glDeleteShader(vertexShader);
    vertexShader = 0;
  }
  if (fragmentShader != 0) {
    if (program != 0)
      glDetachShader(program, fragmentShader);
    glDeleteShader(fragmentShader);
    fragmentShader = 0;
  }
}

void uploadTextures() {
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  const std::size_t limit = units > 0 ? static_cast<std::size_t>(units) : 0;
  std::size_t index = 0;
  for (DezuDozore::Textures::Texture &texture : textures.entries) {
    if (texture.handle != 0) {
      glDeleteTextures(1, &texture.handle);
      texture.handle = 0;
    }
    if (index++ >= limit) {
      // Beyond the last unit: no object, and the sampler is never set.
      texture.location = -1;
      continue;
    }
    glGenTextures(1, &texture.handle);
    glBindTexture(GL_TEXTURE_2D, texture.handle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL_RGB on purpose: shaders always read alpha 1.0. Rows go up top row first, unflipped.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(texture.width),
                 static_cast<GLsizei>(texture.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture.pixels.data());
    texture.location = glGetUniformLocation(program, texture.name.c_str());
  }
  texturesUploaded = textures.entries.size() < limit ? textures.entries.size() : limit;
  // The texture count and the unit limit are fixed for the run, so the author hears of it once.
  if (texturesUploaded < textures.entries.size() && !textureLimitReported) {
    textureLimitReported = true;
    printError(std::to_string(textures.entries.size() - texturesUploaded) + " of " +
               std::to_string(textures.entries.size()) + " textures skipped, from \"" +
               textures.entries[texturesUploaded].name + "\" on: this OpenGL has " +
               std::to_string(limit) + " texture units");
  }
}

} // namespace

std::string readShaderSource(const std::string &path) {
  std::string source;
  std::string reason;
  // The build that follows reports the empty source as well; this line tells why it is empty.
  if (!read_file::whole(path, read_file::SHADER_CAP, source, reason))
    printError("cannot read shader " + path + ": " + reason);
  return source;
}

std::string programLog(GLuint program) {
  return infoLog(program, glGetProgramiv, glGetProgramInfoLog);
}

GLuint compileStage(GLenum type, const std::string &source, std::string &log) {
  const GLuint shader = glCreateShader(type);
  const char *text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE)
    return shader;
  log = shaderLog(shader);
  glDeleteShader(shader);
  return 0;
}

void reportBuildFailure(const std::string &heading, const std::string &log,
                        const std::string &file) {
  for (const std::string &line : consoleLines(heading, log, file))
    printError(line);
}

bool compileShader(GLenum type, const std::string &source) {
  std::string log;
  const GLuint shader = compileStage(type, source, log);
  if (shader != 0) {
    (type == GL_VERTEX_SHADER ? vertexShader : fragmentShader) = shader;
    return true;
  }
  const bool vertex = type == GL_VERTEX_SHADER;
  reportBuildFailure(vertex ? "vertex shader compile error" : "fragment shader compile error", log,
                     vertex ? vertexPath : fragmentPath);
  // The cleared program is never used again; deleting 0 does nothing.
  glDeleteProgram(program);
  program = 0;
  return false;
}

bool initShaders(bool first) {
  if (first)
    program = glCreateProgram();
  const std::string vertexSource = readShaderSource(vertexPath);
  const std::string fragmentSource = readShaderSource(fragmentPath);
  if (!compileShader(GL_VERTEX_SHADER, vertexSource))
    return false;
  if (!compileShader(GL_FRAGMENT_SHADER, fragmentSource)) {
    releaseStages();
    return false;
  }
  if (!first) {
    // Only now that both stages compiled does the running program give way.
    glDeleteProgram(program);
    program = glCreateProgram();
  }
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  releaseStages();
  if (linked != GL_TRUE) {
    const std::string log = programLog(program);
    reportBuildFailure("program linking error", log, "");
    if (first) {
      glDeleteProgram(program);
      program = 0;
    }
    return false;
  }
  timeUniform = glGetUniformLocation(program, "time");
  resolutionUniform = glGetUniformLocation(program, "resolution");
  for (DezuDozore::Cosmonaut::Gateway &gateway : cosmonaut.gateways)
    gateway.location = glGetUniformLocation(program, gateway.variable.c_str());
  uploadTextures();
  return true;
}

std::size_t texturesInUse() { return texturesUploaded; }
