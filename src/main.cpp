// The player's entry point: reads the configuration, opens the window and its OpenGL
// context, brings up music, sync, textures, shaders and the quad, then runs the frame loop.
// Each failure before the loop ends the process at once with its status (1 or -1); --help,
// --version and a bad option end it before anything starts (0, 0 or 2).
#include "command_line.h"
#include "engine.h"
#include "frame.h"
#include "live.h"
#include "log.h"
#include "loop.h"
#include "shader.h"
#include "shell.h"
#include "state.h"

#include "frame_trial/trial_child.h"
#include "sync/device.h"

#include <cstring>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

// The frame is drawn at the configured size and scaled into the window, whatever its size.
// Without the off-screen picture (a size beyond this OpenGL) frames go straight to the window.
void showPicture() {
  std::string error;
  if (!createPicture(configurations.width, configurations.height, error))
    printError("picture: " + error + "; drawing straight into the window");
}

} // namespace

int main(int argc, char **argv) {
  // The player's binary is also its own frame trial, started by the player with this hidden
  // argument; _exit, as the trial shares nothing that needs flushing or checking at exit.
  if (argc > 1 && std::strcmp(argv[1], frame_trial::ARGUMENT) == 0)
    _exit(frame_trial::runChild(frame_trial::SOCKET_FD, argc, argv));
  const CommandLine commandLine = readCommandLine(argc, argv);
  if (commandLine.action != CommandLine::RUN)
    return answerCommandLine(commandLine, std::cout, std::cerr);
  readConfiguration(commandLine, std::cerr);
  announce();

  vertexPath = configurations.shaders.vertex;
  fragmentPath = configurations.shaders.fragment;
  if (vertexPath.empty() || fragmentPath.empty()) {
    printError("shaders: the configuration names no vertex or fragment shader file "
               "(shaders/vertex, shaders/fragment)");
    return 1;
  }

  if (!glfwInit()) {
    printError("window system: cannot be started");
    return -1;
  }
  glfwSetErrorCallback(logError);
  setContextHints();
  window = createWindow();
  if (!window) {
    printError("window: cannot be created");
    glfwTerminate();
    return -1;
  }
  setWindowIcon(window, configurations.demo.icon);
  if (configurations.demo.release)
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
  glfwSetKeyCallback(window, handleKeyboard);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  const GLenum glew = glewInit();
  if (glew != GLEW_OK) {
    printError(std::string("glew: ") +
               reinterpret_cast<const char *>(glewGetErrorString(glew)));
    return -1;
  }
  glViewport(0, 0, configurations.width, configurations.height);
  glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
  printDiagnostics();

  startMusic();

  // The transport callbacks are handed to the sync bridge by address: they live until
  // `main` returns, past the main loop.
  sync_cb transport = {musicPause, musicSetRow, musicPlaying};
  startSync(&transport, !configurations.demo.release);
  loadTextures();

  if (!buildProgram()) {
    printError("shaders: the program does not build");
    return 1;
  }
  showPicture();
  startLive();

  music.play();
  mainLoop();
  cleanUp();
  return 0;
}
