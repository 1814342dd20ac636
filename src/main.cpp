// The player's entry point: reads the configuration into the player host, opens the window and
// its OpenGL context and the music, opens the engine (sync, textures, shaders, quad) in that
// context, then runs the frame loop.
// Each failure before the loop ends the process at once with its status (1 or -1: an
// authoring configuration that breaks off, shader files, window, GLEW, shaders); --help and
// --version (0), --new DIR (0, or 1 when nothing was made) and a bad option (2) end it before
// anything starts.
#include "command_line.h"
#include "frame.h"
#include "live.h"
#include "live_reload.h"
#include "log.h"
#include "loop.h"
#include "mouse.h"
#include "new_demo_command.h"
#include "player.h"
#include "shell.h"
#include "sync_transport.h"

#include "frame_trial/trial_child.h"
#include "platform/process.h"
#include "platform/window_system.h"
#include "sync/device.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

// The frame is drawn at the configured size and scaled into the window, whatever its size.
// Without the off-screen picture (a size beyond this OpenGL) frames go straight to the window.
void showPicture(Player &player) {
  std::string error;
  if (!createPicture(player, error))
    player.error("picture: " + error + "; drawing straight into the window");
}

} // namespace

int main(int argc, char **argv) {
  // The player's binary is also its own frame trial, started by the player with this hidden
  // argument; it ends at once, as the trial shares nothing that needs flushing or checking at
  // exit.
  if (argc > 1 && std::strcmp(argv[1], frame_trial::ARGUMENT) == 0)
    platform::exitNow(frame_trial::runChild(platform::parentChannel(), argc, argv));
  const CommandLine commandLine = readCommandLine(argc, argv);
  if (commandLine.action == CommandLine::NEW_DEMO)
    return writeNewDemoCommand(commandLine.newDirectory, platform::ownProgram(), std::cout,
                               std::cerr);
  if (commandLine.action != CommandLine::RUN)
    return answerCommandLine(commandLine, std::cout, std::cerr);
  Player player;
  readConfiguration(player, commandLine, std::cerr);
  announce(player);
  explainBrokenConfiguration(player);
  const DezuDozore::Configuration &configuration = player.configuration;

  if (configuration.shaders.vertex.empty() || configuration.shaders.fragment.empty()) {
    player.error("shaders: the configuration names no vertex or fragment shader file "
                 "(shaders/vertex, shaders/fragment)");
    // The player's own words, which scripts match: kept whole on one line.
    // clang-format off
    player.error("provide vertex and fragment shader files as parameter .ie -v vertex.glgl -f fragment.glsl");
    // clang-format on
    return 1;
  }

  if (!glfwInit()) {
    player.error("window system: cannot be started");
    player.error("glfwInit failed");
    return -1;
  }
  platform::keepInputLibraries();
  glfwSetErrorCallback(windowingErrors(player.authoring()));
  setContextHints(player);
  player.window = createWindow(player);
  if (!player.window) {
    player.error("window: cannot be created");
    player.error("window creation failed");
    glfwTerminate();
    return -1;
  }
  setWindowIcon(player, player.window, configuration.demo.icon);
  if (configuration.demo.release)
    glfwSetInputMode(player.window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
  glfwSetKeyCallback(player.window, handleKeyboard);
  if (player.authoring())
    followMouse(player);
  glfwMakeContextCurrent(player.window);
  glfwSwapInterval(1);

  const GLenum glew = glewInit();
  if (glew != GLEW_OK) {
    player.error(std::string("glew error: ") +
                 reinterpret_cast<const char *>(glewGetErrorString(glew)));
    return -1;
  }
  glViewport(0, 0, configuration.width, configuration.height);
  glfwSetFramebufferSizeCallback(player.window, framebufferSizeCallback);
  printDiagnostics(player);

  startMusic(player);

  // What goes wrong as the engine opens is shown on the panel too, from startLive on.
  player.engineErrors->start();
  if (!player.engine.open(player.configuration, player.engineReporter(), &playerTransport(),
                          player.authoring(), &player)) {
    player.error("shaders: the program does not build");
    player.error("init shaders error");
    return 1;
  }
  showPicture(player);
  startLive(player);
  // Authoring mode tries each new build in a child: the player's own binary, however started.
  tryBuildsWith(player, platform::ownProgram());
  buildOffTheFrameLoop(player);

  player.music.play();
  mainLoop(player);
  stopLive(player);
  cleanUp(player);
  return 0;
}
