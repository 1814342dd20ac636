// An engine for benchmarks of its frame: a scratch directory entered, a hidden window's OpenGL
// context current with the swap not waiting, and a release configuration naming "vertex.glsl"
// (written: the quad as it is) and "fragment.glsl" (the benchmark writes it). Needs a display:
// run under xvfb-run.
#pragma once

#include "engine/engine.h"

#include "gl_context.h"
#include "temp_dir.h"

#include <string>

struct ScratchEngine {
  std::string error; // why the engine is not ready; empty when it is
  test_support::TempDir scratch;
  test_support::WorkingDirectory inScratch{scratch.path()};
  gl_test::GlWindow context;
  DezuDozore::Configuration configuration; // filled in by the benchmark before open()
  Engine engine;                            // reads `configuration`, so made after it

  // The picture is `width` x `height`; the window stays 64x64.
  ScratchEngine(int width, int height, const char *title);

  // Opens the engine on `configuration`; false, with `error` set, when it does not build.
  bool open();
};
