// Shader builds away from the frame loop: a thread of its own with an OpenGL context that
// shares the player's objects (a hidden window), where each new pipeline is compiled and
// linked while the frames go on. What the driver makes of a program at its first draw in the
// player's context (Engine::prepareToDraw, while the frame trial works) comes from Mesa's
// shader cache, which that link filled. One build at a time: the frame loop
// hands one over and collects it at a later frame. Threads: every function runs on the main
// thread, which makes and destroys the window; only the thread itself uses its context.
#pragma once

#include "engine/pipeline.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

class BuildThread {
public:
  // What one build needs: the sources and the names they are built for.
  struct Job {
    ShaderSources sources;
    ShaderInterface names;
  };

  BuildThread() = default;
  ~BuildThread();
  BuildThread(const BuildThread &) = delete;
  BuildThread &operator=(const BuildThread &) = delete;

  // Makes the hidden window, its context sharing `share`'s (of OpenGL `major`.`minor`, core
  // profile), and starts the thread. False when the window cannot be made.
  bool start(GLFWwindow *share, int major, int minor);
  // Waits for a build under way, stops the thread and destroys the window.
  void stop();
  bool started() const { return window != nullptr; }

  // True when no build is under way or waiting to be collected.
  bool idle();
  // Hands a build to the thread; only while idle.
  void submit(Job job);
  // The build handed over, once the thread has finished it (true): built or failed, as
  // buildPipeline leaves it. False while it is still under way.
  bool collect(Pipeline &built);

private:
  void run();

  GLFWwindow *window = nullptr;
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  bool hasJob = false;
  bool done = false;
  Job job;
  Pipeline result;
};
