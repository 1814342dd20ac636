// Start-up steps and shutdown; see shell.h. Every console line goes through log.h, so
// nothing is printed in release mode.
#include "shell.h"

#include "live.h"
#include "log.h"
#include "state.h"

#include "audio/audio.h"

#include <lodepng.h>

#include <algorithm>

namespace {

std::string glText(GLenum name) {
  const GLubyte *text = glGetString(name);
  return text ? reinterpret_cast<const char *>(text) : "";
}

} // namespace

void announce() {
  if (configurations.demo.release)
    return;
  const std::string banner = std::string("shader system version ") + VERSION + " by DezuDozore";
  printInfo(banner);
  writeToLogFile("[INFO]: " + banner, true);
  printInfo("Use configuration json file as parameter. Default is configuration.json");
  for (const std::string &problem : configurations.problems)
    printError("configuration: " + problem);
}

void setContextHints() {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, configurations.shaders.majorVersion);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, configurations.shaders.minorVersion);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
}

GLFWwindow *createWindow() {
  const std::string title = configurations.demo.group + " : " + configurations.demo.name;
  GLFWmonitor *monitor = configurations.demo.release ? glfwGetPrimaryMonitor() : nullptr;
  return glfwCreateWindow(configurations.width, configurations.height, title.c_str(), monitor,
                          nullptr);
}

void setWindowIcon(GLFWwindow *target, const std::string &path) {
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  if (lodepng::decode(pixels, width, height, path, LCT_RGBA, 8) != 0)
    return;
  GLFWimage icon;
  icon.width = static_cast<int>(width);
  icon.height = static_cast<int>(height);
  icon.pixels = pixels.data();
  glfwSetWindowIcon(target, 1, &icon);
}

void printDiagnostics() {
  const auto &shaders = configurations.shaders;
  printInfo("opengl vendor:   " + glText(GL_VENDOR));
  printInfo("opengl renderer: " + glText(GL_RENDERER));
  printInfo("opengl version:  " + glText(GL_VERSION));
  printInfo("shading version: " + glText(GL_SHADING_LANGUAGE_VERSION));
  printInfo("context version  " + std::to_string(shaders.majorVersion) + "." +
            std::to_string(shaders.minorVersion));
  printInfo("bass version:    " + std::to_string(static_cast<unsigned long>(BASS_GetVersion())));
}

void startMusic() {
  const auto &tune = configurations.tune;
  const bool opened = music.initialize(tune.frequency, tune.file);
  printInfo(std::string("audio output: ") + audioOutputDescription());
  if (!opened)
    printError("music: cannot open " + tune.file + ": " + music.lastError());
}

std::vector<DezuDozore::Asset> textureAssets(std::vector<DezuDozore::Asset> assets) {
  assets.erase(std::remove_if(assets.begin(), assets.end(),
                              [](const DezuDozore::Asset &a) { return a.type != DezuDozore::TEXTURE; }),
               assets.end());
  return assets;
}

void cleanUp() {
  stopLive();
  glDeleteProgram(program);
  program = 0;
  glfwDestroyWindow(window);
  window = nullptr;
  cosmonaut.cleanUp();
  music.cleanUp();
  glfwTerminate();
}
