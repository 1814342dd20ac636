// Save to new picture on the example: the real player in authoring mode on a private X server,
// the example's fragment shader saved with a new colour mixed into its end, timed from the
// write until the window shows that colour (the save's quiet period, the build, the frame
// trial and the first frame included). Against it, one compile and one frame of the same
// shader at the example's size on a surfaceless context of the benchmark's own: the goal is
// save to picture within 1.1 x (compile + frame) + 150 ms. Last, the player against the bare
// program (bare_player.cpp --watch), which rebuilds on the frame loop as soon as inotify sees
// the save: each iteration one save to each, the other stopped (SIGSTOP) meanwhile; the goal
// is the player within 1.2 x the bare program ("ratio"). Mesa's shader cache is off, as each
// save of an author's is new text. Needs Xvfb and Mesa's EGL.
#include "virtual_display.h"

#include "offscreen/offscreen_context.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char *const TITLE = "shader system : tunnel of tiles";

std::string readText(const std::string &path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

const std::string &exampleFragment() {
  static const std::string text =
      readText(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo/shaders/fragment.glsl");
  return text;
}

// A red level of its own for each of the first 10 steps, so no compiled shader is reused.
int redOf(int step) { return 30 + 20 * (step % 11); }

// The example's shader, its picture then overwritten by a colour of `step` (the whole example
// still computed: its colour is kept at a millionth, which no compiler may drop).
// `salt` (0 or more) makes code of its own: a shader cache holds no text saved before.
std::string colouredFragment(int step, int salt = -1) {
  std::string text = exampleFragment();
  const size_t at = text.find("void main()");
  if (at == std::string::npos)
    return "";
  text.replace(at, 11, "void exampleMain()");
  const int red = redOf(step);
  const std::string weight = salt < 0 ? "1.0e-6" : std::to_string(1000 + salt) + ".0e-9";
  text += "void main() {\n  exampleMain();\n  colour = vec4(" + std::to_string(red) +
          ".0 / 255.0, 0.5, 0.25, 1.0) + colour * " + weight + ";\n}\n";
  return text;
}

bool writeFile(const std::string &path, const std::string &text) {
  const std::string temporary = path + ".new";
  std::ofstream(temporary) << text;
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

GLuint stage(GLenum type, const std::string &source) {
  const GLuint shader = glCreateShader(type);
  const char *text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

void compileAndFrame(benchmark::State &state) {
  OffscreenContext context;
  std::string error;
  if (!context.open(3, 3, false, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string vertex =
      readText(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo/shaders/vertex.glsl");
  GLuint framebuffer = 0, colour = 0, vertexArray = 0, buffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 960, 540);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glViewport(0, 0, 960, 540);
  const GLfloat strip[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &buffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  // The player's process is warm when a save comes: the driver's first frame is not timed.
  const GLuint warm = glCreateProgram();
  glAttachShader(warm, stage(GL_VERTEX_SHADER, vertex));
  glAttachShader(warm, stage(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 c;\n"
                                                 "void main() { c = vec4(1.0); }\n"));
  glLinkProgram(warm);
  glUseProgram(warm);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glFinish();
  int step = 0;
  for (auto _ : state) {
    // A new text each time, so no driver cache answers for the compiler.
    const auto start = Clock::now();
    const GLuint program = glCreateProgram();
    const GLuint v = stage(GL_VERTEX_SHADER, vertex);
    ++step;
    const GLuint f =
        stage(GL_FRAGMENT_SHADER, colouredFragment(step) + "// " + std::to_string(step) + "\n");
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1f(glGetUniformLocation(program, "time"), 3.0f);
    glUniform2f(glGetUniformLocation(program, "resolution"), 960.0f, 540.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    glDeleteProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
  }
}

bool showsColour(const display_test::VirtualDisplay &display, unsigned long window, int red) {
  const auto px = display.pixels(window, {{{480, 270}}});
  return px.size() == 1 && std::abs(px[0][0] - red) <= 2 && std::abs(px[0][1] - 128) <= 2;
}

void saveToPicture(benchmark::State &state) {
  display_test::VirtualDisplay display(1280, 720);
  if (!display.ok()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  char pattern[] = "/tmp/live-save-bench-XXXXXX";
  const char *dir = mkdtemp(pattern);
  const std::string copy = std::string("cp -r ") + SHADER_SYSTEM_SOURCE_DIR + "/examples/demo/. " +
                           (dir ? dir : "/nonexistent");
  if (dir == nullptr || std::system(copy.c_str()) != 0) {
    state.SkipWithError("cannot copy the example");
    return;
  }
  const std::string fragment = std::string(dir) + "/shaders/fragment.glsl";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir) != 0)
      _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.name().c_str(), 1);
    execl(SHADER_SYSTEM_EXECUTABLE, SHADER_SYSTEM_EXECUTABLE, static_cast<char *>(nullptr));
    _exit(127);
  }
  const unsigned long window = display.waitForWindow(TITLE, std::chrono::seconds(20));
  // The first picture, and a moment for the start-up's own work to settle.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  int step = 0;
  for (auto _ : state) {
    ++step;
    const int red = redOf(step);
    const auto start = Clock::now();
    writeFile(fragment, colouredFragment(step));
    bool shown = false;
    while (!shown && Clock::now() < start + std::chrono::seconds(20)) {
      shown = window != 0 && showsColour(display, window, red);
      if (!shown)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (!shown) {
      state.SkipWithError("the saved colour never showed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // Saves apart, as an author's are.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::system((std::string("rm -rf ") + dir).c_str());
}

// A copy of the example in a directory of its own, and a program started there on `display`.
struct Running {
  std::string dir;
  pid_t pid = -1;
  const char *title = TITLE;
  bool shaderCache = false;
  bool start(const display_test::VirtualDisplay &display, const char *program,
             const std::vector<const char *> &arguments) {
    char pattern[] = "/tmp/live-save-bench-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr)
      return false;
    dir = made;
    const std::string copy =
        std::string("cp -r ") + SHADER_SYSTEM_SOURCE_DIR + "/examples/demo/. " + dir;
    if (std::system(copy.c_str()) != 0)
      return false;
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0)
        _exit(126);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      if (!getenv("BENCH_DEBUG")) dup2(null, 2);
      setenv("DISPLAY", display.name().c_str(), 1);
      if (shaderCache)
        unsetenv("MESA_SHADER_CACHE_DISABLE");
      std::vector<char *> argv = {const_cast<char *>(program)};
      for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
      argv.push_back(nullptr);
      execv(program, argv.data());
      _exit(127);
    }
    return pid > 0;
  }
  ~Running() {
    if (pid > 0) {
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!dir.empty())
      std::system((std::string("rm -rf ") + dir).c_str());
  }
};

// Seconds from the save of `step`'s colour into `running`'s copy until its window shows it;
// negative when it never did within 20 s.
double saveShown(const display_test::VirtualDisplay &display, const Running &running, int step,
                 int salt) {
  const unsigned long window = display.waitForWindow(running.title, std::chrono::seconds(20));
  if (window == 0)
    return -1.0;
  const int red = redOf(step);
  const auto start = Clock::now();
  writeFile(running.dir + "/shaders/fragment.glsl", colouredFragment(step, salt));
  while (Clock::now() < start + std::chrono::seconds(20)) {
    if (showsColour(display, window, red))
      return std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const auto px = display.pixels(window, {{{480, 270}}});
  if (getenv("BENCH_DEBUG") && !px.empty())
    std::fprintf(stderr, "%s: saw %d %d %d, wanted red %d\n", running.title, px[0][0], px[0][1], px[0][2], red);
  return -1.0;
}

// Argument 1: Mesa's shader cache on for both programs, as an author has it, each save code
// that neither program, nor any run before, has built (0: off, as above).
void saveAgainstBare(benchmark::State &state) {
  const bool cache = state.range(0) == 1;
  // Room for both windows side by side: a window covered by another reads black.
  display_test::VirtualDisplay display(1940, 560);
  if (!display.ok()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  Running player, bare;
  player.shaderCache = bare.shaderCache = cache;
  bare.title = "bare : tunnel of tiles";
  if (!bare.start(display, BARE_PLAYER, {"--watch", "--title", bare.title, "--at", "970,0"})) {
    state.SkipWithError("cannot start the bare program");
    return;
  }
  // The first picture, and a moment for the start-up's own work to settle.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  kill(bare.pid, SIGSTOP);
  if (!player.start(display, SHADER_SYSTEM_EXECUTABLE, {})) {
    state.SkipWithError("cannot start the player");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  kill(player.pid, SIGSTOP);
  double ours = 0.0, theirs = 0.0;
  int step = 0;
  for (auto _ : state) {
    ++step;
    kill(player.pid, SIGCONT);
    // Each program's texts its own, and each run's.
    const int salt = cache ? 2 * (int(getpid()) % 4000) * 100 + step : -1;
    const double mine = saveShown(display, player, step, salt);
    kill(player.pid, SIGSTOP);
    kill(bare.pid, SIGCONT);
    const double other = saveShown(display, bare, step, cache ? salt + 50 : -1);
    kill(bare.pid, SIGSTOP);
    if (mine < 0 || other < 0) {
      state.SkipWithError(mine < 0 ? "the player never showed the save"
                                   : "the bare program never showed the save");
      break;
    }
    ours += mine;
    theirs += other;
    state.SetIterationTime(mine);
  }
  if (theirs > 0) {
    state.counters["bare_ms"] = 1000.0 * theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
  }
}

} // namespace

// Every save is new text, so every build is compiled anew: Mesa's shader cache would answer
// for the repeated texts of a benchmark.
const bool noShaderCache = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

BENCHMARK(compileAndFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(saveToPicture)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(saveAgainstBare)
    ->ArgName("cache")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
