// Shader builds on a thread of their own; see build_thread.h.
#include "build_thread.h"

#include "engine/engine.h"
#include "engine/quad.h"
#include "engine/render_target.h"

#include <string>

namespace {

// The new programs drawn as a frame draws them, every primitive discarded: the driver's code
// for a program depends on the framebuffer's format and the textures bound, not on what a
// fragment would compute. Programs with passes draw into their passes' targets, which live
// in the player's context: only those without are readied here.
void ready(const Pipeline &built, const BuildThread::Job &job, const Quad &quad,
           RenderTarget &picture) {
  if (!built.ok() || !built.passes.empty())
    return;
  std::string error;
  if (job.straight) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, job.width, job.height);
  } else if ((picture.width() == job.width && picture.height() == job.height) ||
             picture.create(job.width, job.height, error)) {
    picture.bind();
  } else {
    return;
  }
  Engine::setSamplerUnits(built, job.names.spectrumUnit);
  for (const auto &unit : job.textures) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit.first));
    glBindTexture(GL_TEXTURE_2D, unit.second);
  }
  glEnable(GL_RASTERIZER_DISCARD);
  glUseProgram(built.program());
  quad.draw();
  glUseProgram(0);
  glDisable(GL_RASTERIZER_DISCARD);
  for (const auto &unit : job.textures) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit.first));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

} // namespace

BuildThread::~BuildThread() { stop(); }

bool BuildThread::start(GLFWwindow *share, int major, int minor) {
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  window = glfwCreateWindow(1, 1, "shader builds", nullptr, share);
  glfwDefaultWindowHints();
  if (window == nullptr)
    return false;
  stopping = hasJob = done = false;
  thread = std::thread(&BuildThread::run, this);
  return true;
}

void BuildThread::stop() {
  if (window == nullptr)
    return;
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  changed.notify_all();
  thread.join();
  // The thread released its context; a pipeline it left is released in the player's.
  result = Pipeline();
  glfwDestroyWindow(window);
  window = nullptr;
}

bool BuildThread::idle() {
  std::lock_guard<std::mutex> hold(lock);
  return !hasJob;
}

void BuildThread::submit(Job next) {
  {
    std::lock_guard<std::mutex> hold(lock);
    job = std::move(next);
    hasJob = true;
    done = false;
  }
  changed.notify_all();
}

bool BuildThread::collect(Pipeline &built) {
  std::lock_guard<std::mutex> hold(lock);
  if (!hasJob || !done)
    return false;
  built = std::move(result);
  hasJob = done = false;
  return true;
}

void BuildThread::run() {
  glfwMakeContextCurrent(window);
  Quad quad;
  quad.create();
  RenderTarget picture;
  for (;;) {
    Job current;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [this] { return stopping || (hasJob && !done); });
      if (stopping)
        break;
      current = std::move(job);
    }
    Pipeline built = buildPipeline(std::move(current.sources), current.names);
    ready(built, current, quad, picture);
    // Everything this context did is finished before the player's context uses it.
    glFinish();
    {
      std::lock_guard<std::mutex> hold(lock);
      result = std::move(built);
      done = true;
    }
    changed.notify_all();
  }
  picture.release();
  quad.release();
  glfwMakeContextCurrent(nullptr);
}
