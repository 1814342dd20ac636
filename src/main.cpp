// The player's entry point: reads the configuration, opens the window and its OpenGL
// context and the music, opens the engine (sync, textures, shaders, quad) in that context,
// then runs the frame loop.
// Each failure before the loop ends the process at once with its status (1 or -1); --help,
// --version and a bad option end it before anything starts (0, 0 or 2).
#include "command_line.h"
#include "frame.h"
#include "live.h"
#include "live_reload.h"
#include "log.h"
#include "loop.h"
#include "mouse.h"
#include "shell.h"
#include "state.h"
#include "sync_transport.h"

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
  if (!createPicture(error))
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
  configurationFile = commandLine.configurationPath;
  readConfiguration(commandLine, std::cerr);
  announce();

  if (configurations.shaders.vertex.empty() || configurations.shaders.fragment.empty()) {
    printError("shaders: the configuration names no vertex or fragment shader file "
               "(shaders/vertex, shaders/fragment)");
    printError("provide vertex and fragment shader files as parameter .ie -v vertex.glgl -f "
               "fragment.glsl");
    return 1;
  }

  if (!glfwInit()) {
    printError("window system: cannot be started");
    printError("glfwInit failed");
    return -1;
  }
  glfwSetErrorCallback(logError);
  setContextHints();
  window = createWindow();
  if (!window) {
    printError("window: cannot be created");
    printError("window creation failed");
    glfwTerminate();
    return -1;
  }
  setWindowIcon(window, configurations.demo.icon);
  if (configurations.demo.release)
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
  glfwSetKeyCallback(window, handleKeyboard);
  if (!configurations.demo.release)
    followMouse(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  const GLenum glew = glewInit();
  if (glew != GLEW_OK) {
    printError(std::string("glew error: ") +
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
  if (!engine.open(configurations, playerReporter(), &transport, !configurations.demo.release)) {
    printError("shaders: the program does not build");
    printError("init shaders error");
    return 1;
  }
  showPicture();
  startLive();
  // Authoring mode tries each new build in a child: the player's own binary, however started.
  tryBuildsWith("/proc/self/exe");

  music.play();
  mainLoop();
  stopLive();
  cleanUp();
  return 0;
}
