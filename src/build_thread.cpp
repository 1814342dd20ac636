// Shader builds on a thread of their own; see build_thread.h.
#include "build_thread.h"

#include <chrono>

BuildThread::~BuildThread() { stop(); }

bool BuildThread::start(GLFWwindow *share, int major, int minor, platform::Wakeup *told) {
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  window = glfwCreateWindow(1, 1, "shader builds", nullptr, share);
  glfwDefaultWindowHints();
  if (window == nullptr)
    return false;
  stopping = hasJob = done = false;
  finished = told;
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

bool BuildThread::collect(Pipeline &built, double &rehearsalSeconds) {
  std::lock_guard<std::mutex> hold(lock);
  if (!hasJob || !done)
    return false;
  built = std::move(result);
  rehearsalSeconds = rehearsal;
  hasJob = done = false;
  return true;
}

void BuildThread::run() {
  glfwMakeContextCurrent(window);
  quad.create();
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
    // The driver's code for the frame's first draw, made here rather than on the frame loop.
    const auto start = std::chrono::steady_clock::now();
    const bool rehearsed = Engine::rehearse(built, current.layout, quad);
    // Everything this context did is finished before the player's context uses it.
    glFinish();
    {
      std::lock_guard<std::mutex> hold(lock);
      result = std::move(built);
      rehearsal = rehearsed ? std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                             start).count()
                            : 0.0;
      done = true;
    }
    changed.notify_all();
    if (finished != nullptr)
      finished->notify();
  }
  quad.release();
  glfwMakeContextCurrent(nullptr);
}
