// Rebuilds on save and by hand; see live_reload.h. A failed rebuild must not take the picture
// away, so in authoring mode the new sources are first built into objects of their own and
// their first frame is tried in a child (frame_guard.h): only sources that build and whose
// frame finishes go through initShaders, from the very text tried, replacing the running one.
#include "live_reload.h"

#include "frame_guard.h"
#include "live.h"
#include "log.h"
#include "shader.h"
#include "state.h"

#include "build_log/build_log.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<ShaderWatch> watch;
std::string builtVertex, builtFragment;
std::vector<std::string> problem;
unsigned builds = 0;
FrameGuard guard;
// A build that compiled and linked waits for its trial; `pendingFromSave` says who asked.
bool pending = false;
bool pendingFromSave = false;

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

// The trial's frame: the new sources with the running frame's inputs.
frame_trial::Request trialRequest(const std::string &vertex, const std::string &fragment) {
  frame_trial::Request request;
  request.major = uint32_t(std::max(configurations.shaders.majorVersion, 1));
  request.minor = uint32_t(std::max(configurations.shaders.minorVersion, 0));
  request.width = uint32_t(std::clamp(configurations.width, 1, 32767));
  request.height = uint32_t(std::clamp(configurations.height, 1, 32767));
  request.time = float(music.position());
  request.vertex = vertex;
  request.fragment = fragment;
  for (const DezuDozore::Cosmonaut::Gateway &gateway : cosmonaut.gateways) {
    std::vector<float> values = {float(gateway.valueX)};
    if (gateway.type == DezuDozore::FLOAT2 || gateway.type == DezuDozore::FLOAT3)
      values.push_back(float(gateway.valueY));
    if (gateway.type == DezuDozore::FLOAT3)
      values.push_back(float(gateway.valueZ));
    if (!gateway.variable.empty() && gateway.variable.size() <= frame_trial::MAX_NAME)
      request.uniforms.push_back({gateway.variable, values});
  }
  for (std::size_t unit = 0; unit < texturesInUse(); ++unit) {
    const std::string &name = textures.entries[unit].name;
    if (!name.empty() && name.size() <= frame_trial::MAX_NAME)
      request.samplers.push_back({name, uint32_t(unit)});
  }
  return request;
}

// Puts the sources that passed their trial in use, or says why they were refused.
void settleTrial(FrameGuard::Clock::time_point now) {
  if (!pending)
    return;
  switch (guard.poll(now)) {
  case FrameGuard::Verdict::None:
  case FrameGuard::Verdict::Waiting:
    return;
  case FrameGuard::Verdict::Use:
    pending = false;
    if (!guard.untried().empty())
      printError("frame trial: " + guard.untried() + "; the new build is used untried");
    if (!initShaders(false, builtVertex, builtFragment)) {
      problem = {"shader build failed - see the console"};
      return;
    }
    problem.clear();
    ++builds;
    if (pendingFromSave)
      printInfo("shaders rebuilt after a save");
    return;
  case FrameGuard::Verdict::Refuse:
    pending = false;
    printError(fragmentPath + ": " + guard.refusal());
    problem = {"shader build refused - drawing the last good program",
               fragmentPath + ": " + guard.refusal()};
    return;
  }
}

bool rebuild(bool fromSave) {
  builtVertex = readShaderSource(vertexPath);
  builtFragment = readShaderSource(fragmentPath);
  if (configurations.demo.release) {
    const bool built = initShaders(false, builtVertex, builtFragment);
    builds += built ? 1 : 0;
    return built;
  }
  // The trial starts first, so that its build runs beside the one here.
  guard.begin(trialRequest(builtVertex, builtFragment), frameSeconds(),
              FrameGuard::Clock::now());
  pending = false;
  Failure failure;
  if (!trialBuild(builtVertex, builtFragment, failure)) {
    // No frame to try; the next save finds a spare ready again.
    guard.cancel();
    guard.prepare(configurations.shaders.majorVersion, configurations.shaders.minorVersion);
    reportBuildFailure(failure.heading, failure.log, failure.file);
    showFailure(failure);
    return false;
  }
  pending = true;
  pendingFromSave = fromSave;
  // Without a trial the verdict is there at once.
  settleTrial(FrameGuard::Clock::now());
  return !pending && problem.empty();
}

} // namespace

void tryBuildsWith(const std::string &program) {
  guard.setProgram(program);
  if (!configurations.demo.release)
    guard.prepare(configurations.shaders.majorVersion, configurations.shaders.minorVersion);
}

bool reloadShaders() { return rebuild(false); }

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
  guard.cancel();
  pending = false;
}

void reloadOnSave(ShaderWatch::Clock::time_point now) {
  settleTrial(now);
  if (!watch || !watch->saved(now))
    return;
  // Saving without a change (or touching the file) rebuilds nothing.
  if (readShaderSource(vertexPath) == builtVertex && readShaderSource(fragmentPath) == builtFragment)
    return;
  // A newer save replaces a build still waiting for its trial.
  rebuild(true);
}

unsigned shaderBuilds() { return builds; }

const std::vector<std::string> &buildProblem() { return problem; }
