// The engine in a scratch directory for benchmarks; see scratch_engine.h.
#include "scratch_engine.h"

#include <fstream>

// Setup has two stages: the constructor prepares the directory, context and configuration, and
// open() builds the engine, leaving room in between to write fragment.glsl. An error from the
// first stage makes open() return false without trying the engine.
ScratchEngine::ScratchEngine(int width, int height, const char *title)
    : context(64, 64, false, title) {
  if (!scratch.ok() || !inScratch.ok()) {
    error = "no scratch directory";
    return;
  }
  if (!context.ok()) {
    error = "no OpenGL 3.3 core context (run under xvfb-run): " + gl_test::GlWindow::lastError();
    return;
  }
  glfwSwapInterval(0);
  configuration.demo.release = true;
  configuration.width = width;
  configuration.height = height;
  configuration.shaders.vertex = "vertex.glsl";
  configuration.shaders.fragment = "fragment.glsl";
  // The temporary stream closes when this statement ends, so the file is complete before open().
  std::ofstream("vertex.glsl") << "#version 330 core\nin vec3 position;\n"
                                  "void main() { gl_Position = vec4(position, 1.0); }\n";
}

bool ScratchEngine::open() {
  if (!error.empty())
    return false;
  if (!engine.open(configuration, Reporter(Reporter::Style::Release))) {
    error = "shader build failed";
    return false;
  }
  return true;
}
