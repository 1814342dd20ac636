// Shader builds away from the frame loop: a thread of its own with an OpenGL context that
// shares the player's objects (a hidden window), where a new pipeline is compiled, linked and
// drawn once into a framebuffer like the player's with every primitive discarded, so that the
// driver makes its code there (Mesa's software rasteriser compiles a program at its first
// draw) and the frames go on meanwhile. One build at a time: the frame loop hands one over
// and collects it at a later frame. Threads: every function runs on the main thread, which
// makes and destroys the window; only the thread itself draws in its context.
#pragma once

#include "engine/pipeline.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class BuildThread {
public:
  // What one build needs: the sources and the names they are built for; where the frames go
  // (`straight` into the window, or a picture of `width` x `height`) and the textures they
  // bind by unit, so the driver's code is made for the same; the `spectrum` sampler's unit.
  struct Job {
    ShaderSources sources;
    ShaderInterface names;
    bool straight = false;
    int width = 1;
    int height = 1;
    std::vector<std::pair<int, GLuint>> textures;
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
