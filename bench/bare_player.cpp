// A bare program for the benchmarks to hold the player against: GLFW, GLEW, inotify and the
// example's own shaders and images, and nothing else (no configuration, sound, sync, trial or
// panels). Run in a demo's directory (examples/demo); its window has the player's title.
//
//   bare_player [--fullscreen] [--size WxH] [--offscreen] [--watch] [--title TITLE] [--at X,Y]
//
// --fullscreen: on the primary monitor; --size: the window's (and picture's) size, 960x540 by
// default; --offscreen: each frame drawn into a framebuffer object of that size, then copied
// into the window, as a player that scales its picture does; --watch: the fragment shader is
// rebuilt on the frame loop, blocking, as soon as inotify sees it closed after writing or
// renamed over; --title: the window's title instead of the player's; --at: the window's place
// on the screen, beside another program's.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

std::string readText(const char *path) {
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

// The example's program; 0 when it does not link.
GLuint buildProgram() {
  const GLuint vertex = stage(GL_VERTEX_SHADER, readText("shaders/vertex.glsl"));
  const GLuint fragment = stage(GL_FRAGMENT_SHADER, readText("shaders/fragment.glsl"));
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(program);
    return 0;
  }
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "tiles"), 0);
  glUniform1i(glGetUniformLocation(program, "title"), 1);
  glUniform1i(glGetUniformLocation(program, "spectrum"), 2);
  glUniform3f(glGetUniformLocation(program, "tint"), 1.0f, 0.8f, 0.6f);
  return program;
}

GLuint texture(const std::vector<unsigned char> &rgba, unsigned width, unsigned height,
               GLint wrap) {
  GLuint made = 0;
  glGenTextures(1, &made);
  glBindTexture(GL_TEXTURE_2D, made);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.data());
  return made;
}

GLuint image(const char *path, GLint wrap) {
  std::vector<unsigned char> rgba;
  unsigned width = 0, height = 0;
  if (lodepng::decode(rgba, width, height, path) != 0)
    return 0;
  return texture(rgba, width, height, wrap);
}

} // namespace

int main(int argc, char **argv) {
  bool fullscreen = false, offscreen = false, watch = false;
  int width = 960, height = 540;
  const char *title = "shader system : tunnel of tiles";
  int x = -1, y = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fullscreen") == 0)
      fullscreen = true;
    else if (std::strcmp(argv[i], "--offscreen") == 0)
      offscreen = true;
    else if (std::strcmp(argv[i], "--watch") == 0)
      watch = true;
    else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc &&
             std::sscanf(argv[++i], "%d,%d", &x, &y) == 2)
      continue;
    else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc)
      title = argv[++i];
    else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
             std::sscanf(argv[++i], "%dx%d", &width, &height) == 2)
      continue;
    else {
      std::fprintf(stderr, "bare_player: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!glfwInit())
    return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  GLFWwindow *window =
      glfwCreateWindow(width, height, title,
                       fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
  if (!window)
    return 1;
  if (x >= 0)
    glfwSetWindowPos(window, x, y);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  if (glewInit() != GLEW_OK)
    return 1;

  const int notify = watch ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
  if (watch && (notify < 0 || inotify_add_watch(notify, "shaders", IN_CLOSE_WRITE | IN_MOVED_TO) < 0))
    return 1;

  glActiveTexture(GL_TEXTURE0);
  image("pics/tiles.png", GL_REPEAT);
  glActiveTexture(GL_TEXTURE1);
  image("pics/title.png", GL_CLAMP_TO_EDGE);
  glActiveTexture(GL_TEXTURE2);
  texture(std::vector<unsigned char>(512 * 2 * 4, 0), 512, 2, GL_CLAMP_TO_EDGE);

  const GLfloat strip[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  GLuint vertexArray = 0, buffer = 0;
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &buffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);

  GLuint framebuffer = 0, colour = 0;
  if (offscreen) {
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  }

  GLuint program = buildProgram();
  const auto start = std::chrono::steady_clock::now();
  while (!glfwWindowShouldClose(window)) {
    alignas(inotify_event) char events[4096];
    bool saved = false;
    for (ssize_t got; notify >= 0 && (got = read(notify, events, sizeof events)) > 0;)
      for (ssize_t at = 0; at < got;) {
        const inotify_event *event = reinterpret_cast<const inotify_event *>(events + at);
        saved = saved || (event->len > 0 && std::strcmp(event->name, "fragment.glsl") == 0);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    if (saved) {
      const GLuint rebuilt = buildProgram();
      if (rebuilt != 0) {
        glDeleteProgram(program);
        program = rebuilt;
      }
    }
    const float time = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glUniform1f(glGetUniformLocation(program, "time"), time);
    glUniform2f(glGetUniformLocation(program, "resolution"), float(width), float(height));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (offscreen) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    }
    glfwSwapBuffers(window);
    glfwPollEvents();
  }
  glfwTerminate();
  return 0;
}
