// Rebuilds on save and by hand; see live_reload.h. A failed rebuild must not take the picture
// away, so in authoring mode the new sources are first built into objects of their own: only
// sources that build go through initShaders, which replaces the running program.
#include "live_reload.h"

#include "build_log/build_log.h"
#include "log.h"
#include "shader.h"
#include "state.h"

#include <memory>

namespace {

std::unique_ptr<ShaderWatch> watch;
std::string builtVertex, builtFragment;
std::vector<std::string> problem;
unsigned builds = 0;

struct Failure {
  std::string heading; // the console's first line, as initShaders prints it
  std::string log;
  std::string file; // where the log's positions point; empty for a link log
};

// Builds the sources into objects that are thrown away: true when they compile and link.
bool trialBuild(const std::string &vertex, const std::string &fragment, Failure &failure) {
  const GLuint v = compileStage(GL_VERTEX_SHADER, vertex, failure.log);
  if (v == 0) {
    failure = {"vertex shader compile error", failure.log, vertexPath};
    return false;
  }
  const GLuint f = compileStage(GL_FRAGMENT_SHADER, fragment, failure.log);
  if (f == 0) {
    glDeleteShader(v);
    failure = {"fragment shader compile error", failure.log, fragmentPath};
    return false;
  }
  const GLuint trial = glCreateProgram();
  glAttachShader(trial, v);
  glAttachShader(trial, f);
  glLinkProgram(trial);
  GLint linked = GL_FALSE;
  glGetProgramiv(trial, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE)
    failure = {"program linking error", programLog(trial), ""};
  glDeleteProgram(trial);
  glDeleteShader(v);
  glDeleteShader(f);
  return linked == GL_TRUE;
}

void showFailure(const Failure &failure) {
  problem = {"shader build failed - drawing the last good program"};
  const std::string located = failure.file.empty() ? failure.log : locateLog(failure.log, failure.file);
  // Every line: the panel shows those that fit its window and counts the others.
  for (const std::string &line : firstLines(located, located.size()))
    problem.push_back(line);
}

} // namespace

bool reloadShaders() {
  builtVertex = readShaderSource(vertexPath);
  builtFragment = readShaderSource(fragmentPath);
  if (configurations.demo.release) {
    const bool built = initShaders(false);
    builds += built ? 1 : 0;
    return built;
  }
  Failure failure;
  if (!trialBuild(builtVertex, builtFragment, failure)) {
    reportBuildFailure(failure.heading, failure.log, failure.file);
    showFailure(failure);
    return false;
  }
  if (!initShaders(false)) {
    // The files changed again between the trial and the build; their next save rebuilds.
    problem = {"shader build failed - see the console"};
    return false;
  }
  problem.clear();
  ++builds;
  return true;
}

void watchShaders() {
  if (configurations.demo.release || !configurations.shaders.watch)
    return;
  builtVertex = readShaderSource(vertexPath);
  builtFragment = readShaderSource(fragmentPath);
  watch = std::make_unique<ShaderWatch>(std::vector<std::string>{vertexPath, fragmentPath});
  if (watch->method() == ShaderWatch::Method::Poll)
    printInfo("watching the shader files by polling: inotify is not available");
}

void stopWatchingShaders() {
  watch.reset();
  problem.clear();
}

void reloadOnSave(ShaderWatch::Clock::time_point now) {
  if (!watch || !watch->saved(now))
    return;
  // Saving without a change (or touching the file) rebuilds nothing.
  if (readShaderSource(vertexPath) == builtVertex && readShaderSource(fragmentPath) == builtFragment)
    return;
  if (reloadShaders())
    printInfo("shaders rebuilt after a save");
}

unsigned shaderBuilds() { return builds; }

const std::vector<std::string> &buildProblem() { return problem; }
