// Fixture of the rendering tests: a hidden window with its OpenGL context, shader files
// written to a scratch directory, a configuration naming them (authoring mode, 800x600) and
// an engine made for each test and closed after it. Tests open the engine themselves once
// their files are written; `Engine::draw` then draws into the window's back buffer.
#pragma once

#include "gl_window.h"
#include "temp_dir.h"

#include "engine/configuration.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gl_test {

// A vertex stage as authors write it: the quad's corners are already in clip space.
inline const char *const passThroughVertex = R"(#version 330 core
in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

class FrameTest : public testing::Test {
protected:
  static constexpr int windowWidth = 64;
  static constexpr int windowHeight = 48;

  // The engine and configuration used: the fixture's own, or those a host test names.
  FrameTest() : FrameTest(ownEngine, ownConfiguration) {}
  FrameTest(Engine &used, DezuDozore::Configuration &configured)
      : engine(used), configuration(configured) {}

  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    gl = std::make_unique<GlWindow>(windowWidth, windowHeight, visibleWindow);
    ASSERT_TRUE(gl->ok()) << "no OpenGL 3.3 core context: " << GlWindow::lastError();
    configuration = DezuDozore::Configuration();
    configuration.demo.release = false;
    configuration.width = 800;
    configuration.height = 600;
    configuration.shaders.vertex = path("vertex.glsl");
    configuration.shaders.fragment = path("fragment.glsl");
    glViewport(0, 0, windowWidth, windowHeight);
  }

  void TearDown() override {
    if (gl && gl->ok())
      engine.close();
    gl.reset();
  }

  std::string path(const std::string &name) const { return scratch.file(name); }

  void write(const std::string &name, const std::string &content) const {
    ASSERT_TRUE(scratch.write(name, content)) << name;
  }

  // Writes both shader files; the vertex stage is the pass-through one unless given.
  void shaders(const std::string &fragment, const std::string &vertex = passThroughVertex) {
    write("vertex.glsl", vertex);
    write("fragment.glsl", fragment);
  }

  // Opens the engine on the configuration, with messages as in authoring mode unless the
  // configuration is in release mode. True when the shaders built.
  bool open() {
    return engine.open(configuration, Reporter(configuration.demo.release
                                                   ? Reporter::Style::Release
                                                   : Reporter::Style::Authoring));
  }

  // Builds from the files as they are now and puts the result in use if it built.
  bool rebuild() { return engine.use(engine.build(engine.readSources())); }

  // Draws one frame for `time` with the inputs as they stand, at the configured size, into
  // the window's back buffer for the probes.
  void drawFrame(double time = 0.0) {
    engine.draw(time, configuration.width, configuration.height);
  }

  static constexpr int centreX = windowWidth / 2;
  static constexpr int centreY = windowHeight / 2;

  // A visible window receives real input; set before SetUp runs.
  bool visibleWindow = false;
  test_support::TempDir scratch;
  std::unique_ptr<GlWindow> gl;

private:
  // The engine reads the configuration while it is open: the configuration is made first.
  DezuDozore::Configuration ownConfiguration;
  Engine ownEngine;

protected:
  Engine &engine;
  DezuDozore::Configuration &configuration;
};

} // namespace gl_test
