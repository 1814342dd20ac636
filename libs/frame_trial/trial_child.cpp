// The trial process; see trial_child.h. The frame is drawn as the player draws it, from the
// data the engine published: the passes in order, then the picture, each a quad's corners on
// attribute 0, every uniform and sampler the request gives set by name, with the engine's
// compile and uniform helpers. No image is bound, so samplers (and the passes' outputs) read
// black.
#include "trial_child.h"

#include "trial_request.h"

#include "gl_build/gl_build.h"
#include "offscreen/offscreen_context.h"
#include "platform/process.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace frame_trial {

namespace {

// Past this the trial ends itself, should the player have stopped watching it.
constexpr unsigned BACKSTOP_SECONDS = 60;

bool readAll(Channel fd, unsigned char *into, std::size_t size) {
  while (size > 0) {
    const long got = platform::receiveWaiting(fd, into, size);
    if (got <= 0)
      return false;
    into += got;
    size -= std::size_t(got);
  }
  return true;
}

void sendAll(Channel fd, const std::vector<unsigned char> &bytes) {
  // A failure means the player is gone: nobody to tell.
  platform::sendAll(fd, bytes.data(), bytes.size());
}

int fail(Channel fd, const std::string &why) {
  sendAll(fd, failure(why));
  return 1;
}

bool readRequest(Channel fd, Request &request, std::string &error) {
  unsigned char header[HEADER];
  uint32_t length = 0;
  if (!readAll(fd, header, HEADER)) {
    error = "no request";
    return false;
  }
  if (!restLength(header, length, error))
    return false;
  std::vector<unsigned char> rest(length);
  if (!readAll(fd, rest.data(), rest.size())) {
    error = "the request ends early";
    return false;
  }
  return decode(rest.data(), rest.size(), request, error);
}

// Builds one program; 0 with the reason when a stage does not compile or it does not link.
GLuint build(const std::string &vertexSource, const std::string &fragmentSource,
             std::string &error) {
  std::string log;
  const GLuint vertex = gl_build::compileStage(GL_VERTEX_SHADER, vertexSource, log);
  if (vertex == 0) {
    error = "vertex shader does not compile";
    return 0;
  }
  const GLuint fragment = gl_build::compileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
  if (fragment == 0) {
    glDeleteShader(vertex);
    error = "fragment shader does not compile";
    return 0;
  }
  const GLuint program = gl_build::link(vertex, fragment, log);
  if (program == 0)
    error = "the program does not link";
  return program;
}

// A colour buffer of a format and size, bound for drawing; released with it.
struct Target {
  GLuint framebuffer = 0;
  GLuint colour = 0;

  Target() = default;
  Target(const Target &) = delete;
  Target &operator=(const Target &) = delete;
  ~Target() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
  }
};

// What one frame draws into and with; released after the frame, as a child that passed goes
// on to the next request.
struct FrameObjects {
  GLuint program = 0;
  std::vector<GLuint> passPrograms;
  Target picture;
  std::vector<Target> passTargets;
  GLuint vertexArray = 0;
  GLuint buffers[2] = {0, 0};

  explicit FrameObjects(std::size_t passes) : passPrograms(passes, 0), passTargets(passes) {}
  FrameObjects(const FrameObjects &) = delete;
  FrameObjects &operator=(const FrameObjects &) = delete;
  ~FrameObjects() {
    glDeleteProgram(program);
    for (GLuint pass : passPrograms)
      glDeleteProgram(pass);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
  }
};

// A framebuffer of `width` x `height` (as large as this context allows), bound for drawing.
bool bindTarget(uint32_t width, uint32_t height, GLenum format, Target &target,
                std::string &error) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  const GLsizei w = std::min<GLsizei>(GLsizei(width), largest);
  const GLsizei h = std::min<GLsizei>(GLsizei(height), largest);
  glGenFramebuffers(1, &target.framebuffer);
  glGenRenderbuffers(1, &target.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, target.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colour);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "no framebuffer of " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  glViewport(0, 0, w, h);
  return true;
}

// The program's inputs as the request gives them, each set by name.
void setInputs(GLuint program, const Program &inputs) {
  glUseProgram(program);
  for (const Uniform &uniform : inputs.uniforms)
    if (uniform.values.size() == frame_inputs::components(uniform.type))
      gl_build::setUniform(glGetUniformLocation(program, uniform.name.c_str()), uniform.type,
                           uniform.values.data());
  for (const Sampler &sampler : inputs.samplers)
    glUniform1i(glGetUniformLocation(program, sampler.name.c_str()), GLint(sampler.unit));
}

void makeQuad(FrameObjects &objects) {
  const GLfloat corners[] = {1, 1, 0, 1, -1, 0, -1, -1, 0, -1, 1, 0};
  const GLuint indices[] = {0, 1, 3, 1, 2, 3};
  GLuint &vertexArray = objects.vertexArray, *buffers = objects.buffers;
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(2, buffers);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(GLfloat), nullptr);
  glEnableVertexAttribArray(0);
}

void drawQuad() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

// A spare draws one small frame of its own while it waits: the driver's first frame sets up
// its compiler and threads, work that would otherwise fall into the trial's time.
void warmUp() {
  Program frame;
  frame.width = 64;
  frame.height = 64;
  frame.vertex = "#version 150\nin vec3 corner;\nvoid main() { gl_Position = vec4(corner, 1.0); }\n";
  frame.fragment = "#version 150\nuniform float time;\nout vec4 colour;\n"
                   "void main() { colour = vec4(sin(time + gl_FragCoord.x), 0.0, 0.0, 1.0); }\n";
  frame.uniforms = {{"time", frame_inputs::Type::FLOAT, {0.5f}}};
  std::string ignored;
  FrameObjects objects(0);
  objects.program = build(frame.vertex, frame.fragment, ignored);
  if (objects.program == 0 ||
      !bindTarget(frame.width, frame.height, GL_RGBA8, objects.picture, ignored))
    return;
  makeQuad(objects);
  setInputs(objects.program, frame);
  drawQuad();
  glFinish();
}

// One request's frame: BUILT once every program is built, PASS_DRAWN as each pass's frame has
// finished, in order, then DRAWN once the picture's has. False (FAILED sent) when it cannot be
// drawn.
bool tryFrame(Channel fd, const Request &request) {
  std::string error;
  FrameObjects objects(request.passes.size());
  for (std::size_t i = 0; i < request.passes.size(); ++i) {
    const Program &pass = request.passes[i];
    objects.passPrograms[i] = build(pass.vertex, pass.fragment, error);
    if (objects.passPrograms[i] == 0) {
      fail(fd, "pass " + std::to_string(i) + ": " + error);
      return false;
    }
  }
  const Program &picture = request.picture;
  objects.program = build(picture.vertex, picture.fragment, error);
  if (objects.program == 0) {
    fail(fd, error);
    return false;
  }
  sendAll(fd, {BUILT});
  makeQuad(objects);
  for (std::size_t i = 0; i < request.passes.size(); ++i) {
    const Program &pass = request.passes[i];
    // The request's format was checked against the pass formats when it was read.
    if (!bindTarget(pass.width, pass.height, GLenum(pass.format), objects.passTargets[i], error)) {
      fail(fd, "pass " + std::to_string(i) + ": " + error);
      return false;
    }
    setInputs(objects.passPrograms[i], pass);
    drawQuad();
    // Each pass is waited for on its own, so the player knows which one did not finish.
    glFinish();
    sendAll(fd, {PASS_DRAWN});
  }
  if (!bindTarget(picture.width, picture.height, GL_RGBA8, objects.picture, error)) {
    fail(fd, error);
    return false;
  }
  setInputs(objects.program, picture);
  drawQuad();
  // The frame has finished once this returns; that is the answer the player waits for.
  glFinish();
  sendAll(fd, {DRAWN});
  return true;
}

} // namespace

int runChild(Channel fd, int major, int minor) {
  // Never outlive the player.
  platform::endWithParent();
  OffscreenContext context;
  std::string error;
  std::string contextError;
  bool opened = major > 0 && context.open(major, minor, false, contextError);
  if (opened)
    warmUp();
  for (bool drawn = false;; drawn = true) {
    Request request;
    if (!readRequest(fd, request, error)) {
      // The player ends a child it keeps by closing the socket between requests.
      if (drawn && error == "no request")
        return 0;
      return fail(fd, error);
    }
    // Once the request is there, the trial has a minute whatever the frame does.
    platform::endAfter(BACKSTOP_SECONDS);
    if (opened && (int(request.major) != major || int(request.minor) != minor))
      opened = false; // a spare of another version: open the one asked for
    if (!opened && !context.open(int(request.major), int(request.minor), false, contextError))
      return fail(fd, "no OpenGL context: " + contextError);
    opened = true;
    major = int(request.major);
    minor = int(request.minor);
    if (!tryFrame(fd, request))
      return 1;
    platform::endAfter(0);
  }
}

int runChild(Channel fd, int argc, const char *const *argv) {
  int major = 0, minor = 0;
  if (argc > 3) {
    major = std::atoi(argv[2]);
    minor = std::atoi(argv[3]);
  }
  return runChild(fd, major, minor);
}

} // namespace frame_trial
