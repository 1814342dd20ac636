// Shader builds away from the frame loop: a thread of its own with an OpenGL context that
// shares the player's objects (a hidden window of the window's pixel format), where each new
// pipeline is compiled, linked and drawn once with every primitive discarded, with the layout
// of the player's frames (Engine::rehearse). Mesa's software rasteriser makes a program's
// machine code at its first draw and keeps it in its shader cache, keyed on that layout, so
// the player's own first draw of the build (Engine::prepareToDraw) loads it from there
// instead of making it on the frame loop. One build at a time: the frame loop hands one over
// and collects it at a later frame. Threads: every function runs on the main thread, which
// makes and destroys the window; only the thread itself uses its context.
#pragma once

#include "engine/engine.h"
#include "engine/pipeline.h"
#include "engine/quad.h"
#include "platform/wakeup.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

class BuildThread {
public:
  // What one build needs: the sources, the names they are built for and what the player's
  // next frame binds (Engine::frameLayout).
  struct Job {
    ShaderSources sources;
    ShaderInterface names;
    FrameLayout layout;
  };

  BuildThread() = default;
  ~BuildThread();
  BuildThread(const BuildThread &) = delete;
  BuildThread &operator=(const BuildThread &) = delete;

  // Makes the hidden window, its context sharing `share`'s (of OpenGL `major`.`minor`, core
  // profile), and starts the thread, which gives `finished` (may be null; it must outlive the
  // thread) word each time a build is done. False when the window cannot be made.
  bool start(GLFWwindow *share, int major, int minor, platform::Wakeup *finished = nullptr);
  // Waits for a build under way, stops the thread and destroys the window.
  void stop();
  bool started() const { return window != nullptr; }

  // True when no build is under way or waiting to be collected.
  bool idle();
  // Hands a build to the thread; only while idle.
  void submit(Job job);
  // The build handed over, once the thread has finished it (true): built or failed, as
  // buildPipeline leaves it, and the seconds its rehearsal took (0 when none was drawn).
  // False while it is still under way.
  bool collect(Pipeline &built, double &rehearsalSeconds);

private:
  void run();

  GLFWwindow *window = nullptr;
  Quad quad; // the thread's context's own
  platform::Wakeup *finished = nullptr;
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  bool hasJob = false;
  bool done = false;
  Job job;
  Pipeline result;
  double rehearsal = 0.0;
};
