// Fixture of the rendering tests: a hidden window with its context as the program-wide
// `window`, shader files written to a scratch directory, and the program-wide rendering
// state reset before and released after every test.
#pragma once

#include "gl_window.h"
#include "temp_dir.h"

#include "frame.h"
#include "shader.h"
#include "state.h"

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

  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    gl = std::make_unique<GlWindow>(windowWidth, windowHeight, visibleWindow);
    ASSERT_TRUE(gl->ok()) << "no OpenGL 3.3 core context: " << GlWindow::lastError();
    window = gl->get();
    program = vertexShader = fragmentShader = 0;
    texturesUploaded = 0;
    textureLimitReported = false;
    timeUniform = resolutionUniform = -1;
    VAO = VBO = EBO = 0;
    fullscreen = false;
    textures.entries.clear();
    cosmonaut.gateways.clear();
    configurations.demo.release = false;
    configurations.width = 800;
    configurations.height = 600;
    vertexPath = path("vertex.glsl");
    fragmentPath = path("fragment.glsl");
    glViewport(0, 0, windowWidth, windowHeight);
    createQuad();
  }

  void TearDown() override {
    if (gl && gl->ok()) {
      glDeleteProgram(program);
      for (DezuDozore::Textures::Texture &texture : textures.entries)
        glDeleteTextures(1, &texture.handle);
      glDeleteVertexArrays(1, &VAO);
      glDeleteBuffers(1, &VBO);
      glDeleteBuffers(1, &EBO);
    }
    program = 0;
    textures.entries.clear();
    cosmonaut.gateways.clear();
    window = nullptr;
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

  // Draws one frame for `time` and leaves it in the back buffer for the probes.
  void drawFrame(double time = 0.0) { submitFrame(time); }

  static constexpr int centreX = windowWidth / 2;
  static constexpr int centreY = windowHeight / 2;

  // A visible window receives real input; set before SetUp runs.
  bool visibleWindow = false;
  test_support::TempDir scratch;
  std::unique_ptr<GlWindow> gl;
};

} // namespace gl_test
