// A full-screen frame at 1920x1080 in a window of that size, in the process's CPU time (the
// rasteriser's threads included) and wall time, swap included: the player's frame on the
// bundled example (drawn straight into the window, as at the picture's size), the same frame
// through the off-screen picture and its copy (as every frame was drawn before), and a bare
// program's draw of the example's shader straight into the window and through a picture of
// its own. Goal: the player's frame within 1.05 x the bare direct draw. Run beside nothing
// else with --benchmark_enable_random_interleaving=true --benchmark_repetitions=5, pinned
// (taskset), so the four take turns. Needs a display of at least 1920x1080: run under Xvfb.
#include "player_example.h"

#include "frame.h"
#include "live.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;

struct Example : PlayerExample {
  Example()
      : PlayerExample(WIDTH, HEIGHT, "direct draw benchmark", [](DezuDozore::Configuration &c) {
          c.demo.release = true; // no console lines, no editor
          c.width = WIDTH;
          c.height = HEIGHT;
        }) {
    if (!error.empty())
      return;
    int width = 0, height = 0;
    glfwGetFramebufferSize(player.window, &width, &height);
    if (width != WIDTH || height != HEIGHT)
      error = "the window is " + std::to_string(width) + "x" + std::to_string(height) +
              ", not 1920x1080: run on a larger display";
    else
      player.music.play();
  }
};

Example &example(benchmark::State &state) {
  static Example instance;
  if (!instance.error.empty())
    state.SkipWithError(instance.error.c_str());
  return instance;
}

std::string readText(const std::string &path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

GLuint stage(GLenum type, const std::string &source) {
  const GLuint shader = glCreateShader(type);
  const char *text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// The bare program: the example's shaders, a quad, the example's textures on their units, and
// a picture of its own for the copy.
struct Bare {
  GLuint program = 0, vertexArray = 0, buffer = 0, framebuffer = 0, colour = 0;
  GLint time = -1, resolution = -1;

  explicit Bare(const Player &player) {
    program = glCreateProgram();
    glAttachShader(program, stage(GL_VERTEX_SHADER, readText("shaders/vertex.glsl")));
    glAttachShader(program, stage(GL_FRAGMENT_SHADER, readText("shaders/fragment.glsl")));
    glLinkProgram(program);
    glUseProgram(program);
    for (std::size_t unit = 0; unit < player.engine.imagesInUse(); ++unit)
      glUniform1i(glGetUniformLocation(program, player.engine.images()[unit].name.c_str()),
                  GLint(unit));
    glUniform3f(glGetUniformLocation(program, "tint"), 1.0f, 0.8f, 0.6f);
    time = glGetUniformLocation(program, "time");
    resolution = glGetUniformLocation(program, "resolution");
    glUseProgram(0);
    const GLfloat strip[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(0);
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WIDTH, HEIGHT);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void draw(const Player &player, float seconds, bool throughPicture) const {
    for (std::size_t unit = 0; unit < player.engine.imagesInUse(); ++unit) {
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, player.engine.images()[unit].handle);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, throughPicture ? framebuffer : 0);
    glViewport(0, 0, WIDTH, HEIGHT);
    glUseProgram(program);
    glUniform1f(time, seconds);
    glUniform2f(resolution, float(WIDTH), float(HEIGHT));
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (throughPicture) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, WIDTH, HEIGHT, 0, 0, WIDTH, HEIGHT, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  }
};

void BM_PlayerFrame(benchmark::State &state) {
  Example &demo = example(state);
  if (!demo.error.empty())
    return;
  for (auto _ : state) {
    demo.frame();
    glfwSwapBuffers(demo.player.window);
    glFinish();
  }
  state.SetLabel(drawsStraight(demo.player) ? "straight into the window" : "through the picture");
}

// The player's frame as it was drawn before frames went straight into the window.
void BM_PlayerThroughPicture(benchmark::State &state) {
  Example &demo = example(state);
  if (!demo.error.empty())
    return;
  Player &player = demo.player;
  for (auto _ : state) {
    beforeFrame(player);
    const double time = player.music.position();
    prepareFrame(player, time);
    player.engine.renderFrame(time);
    player.engine.picture().present(WIDTH, HEIGHT);
    drawLive(player);
    glfwSwapBuffers(player.window);
    glFinish();
  }
}

void bare(benchmark::State &state, bool throughPicture) {
  Example &demo = example(state);
  if (!demo.error.empty())
    return;
  static const Bare program(demo.player);
  for (auto _ : state) {
    program.draw(demo.player, float(demo.player.music.position()), throughPicture);
    glfwSwapBuffers(demo.player.window);
    glFinish();
  }
}

void BM_BareDirect(benchmark::State &state) { bare(state, false); }
void BM_BareThroughPicture(benchmark::State &state) { bare(state, true); }

BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PlayerThroughPicture)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_BareDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_BareThroughPicture)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
