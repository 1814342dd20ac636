// Start-up steps and shutdown; see shell.h. Every console line goes through log.h, so
// nothing is printed in release mode.
#include "shell.h"

#include "log.h"
#include "state.h"
#include "window_errors.h"

#include "audio/audio.h"

#include "read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The window system refuses requests beyond a few megabytes: a larger icon is scaled down,
// an overlong title cut.
const unsigned ICON_SIDE = 256;
const std::size_t TITLE_BYTES = 256;

std::string glText(GLenum name) {
  // glGetString returns null on an error, and a std::string must not be built from a null pointer.
  const GLubyte *text = glGetString(name);
  return text ? reinterpret_cast<const char *>(text) : "";
}

// Cuts the text to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string cutUtf8(const std::string &text, std::size_t bytes) {
  if (text.size() <= bytes)
    return text;
  // text[end] is the first byte to be dropped. While it is a continuation byte (binary 10xxxxxx)
  // the cut would split a character, so it moves back to the lead byte: a three-byte character
  // starting at byte 255 with a limit of 256 leaves 255 bytes.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

// Box filter: each pixel of the smaller image is the mean of the block it covers.
std::vector<unsigned char> scaleDown(const std::vector<unsigned char> &pixels, unsigned width,
                                     unsigned height, unsigned &newWidth, unsigned &newHeight) {
  // Rounded up, so that the longer side ends at 256 or less: 300 x 100 gives a factor of 2 and an
  // image of 150 x 50.
  const unsigned factor = (std::max(width, height) + ICON_SIDE - 1) / ICON_SIDE;
  // `width` and `height` are copies, so the caller may pass the same variables for the new size.
  // Rounding up keeps the last, partial block: 301 columns at a factor of 2 make 151.
  newWidth = (width + factor - 1) / factor;
  newHeight = (height + factor - 1) / factor;
  std::vector<unsigned char> out(static_cast<std::size_t>(newWidth) * newHeight * 4);
  for (unsigned y = 0; y < newHeight; ++y)
    for (unsigned x = 0; x < newWidth; ++x) {
      unsigned long sum[4] = {0, 0, 0, 0};
      unsigned count = 0;
      // Blocks at the right and bottom edges are clipped to the image and hold fewer pixels, so
      // `count` is taken per block. It is at least 1, since each block starts inside the image.
      for (unsigned sy = y * factor; sy < std::min(height, (y + 1) * factor); ++sy)
        for (unsigned sx = x * factor; sx < std::min(width, (x + 1) * factor); ++sx, ++count)
          for (int c = 0; c < 4; ++c)
            sum[c] += pixels[(static_cast<std::size_t>(sy) * width + sx) * 4 + c];
      for (int c = 0; c < 4; ++c)
        out[(static_cast<std::size_t>(y) * newWidth + x) * 4 + c] =
            static_cast<unsigned char>(sum[c] / count);
    }
  return out;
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
  // GLFW applies hints to windows created afterwards, so this has to run before createWindow().
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, configurations.shaders.majorVersion);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, configurations.shaders.minorVersion);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
}

GLFWwindow *createWindow() {
  const std::string title =
      cutUtf8(configurations.demo.group + " : " + configurations.demo.name, TITLE_BYTES);
  // A null monitor makes GLFW create an ordinary window instead of a full screen one.
  GLFWmonitor *monitor = configurations.demo.release ? glfwGetPrimaryMonitor() : nullptr;
  GLFWwindow *made = glfwCreateWindow(configurations.width, configurations.height, title.c_str(),
                                      monitor, nullptr);
  catchWindowSystemErrors();
  return made;
}

void setWindowIcon(GLFWwindow *target, const std::string &path) {
  // No icon file is the usual case, not an error.
  if (read_file::problem(path, read_file::IMAGE_CAP) == std::strerror(ENOENT))
    return;
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  std::string reason;
  if (!DezuDozore::Textures::decodeChecked(path, 0, pixels, width, height, reason)) {
    printError("icon: " + reason);
    return;
  }
  if (width > ICON_SIDE || height > ICON_SIDE)
    pixels = scaleDown(pixels, width, height, width, height);
  GLFWimage icon;
  icon.width = static_cast<int>(width);
  icon.height = static_cast<int>(height);
  icon.pixels = pixels.data();
  // GLFW copies the pixels before it returns, so the local vector may go out of scope.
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

void cleanUp() {
  // The OpenGL objects go first because deleting them needs the context, which is destroyed with
  // the window. The engine closes before the music because the sync callbacks it holds act on
  // `music`, and GLFW ends last, after its window is gone.
  engine.closeGraphics();
  glfwDestroyWindow(window);
  window = nullptr;
  engine.close();
  music.cleanUp();
  glfwTerminate();
}
