// Start-up steps and shutdown; see shell.h. Every console line goes through log.h, so
// nothing is printed in release mode.
#include "shell.h"

#include "log.h"
#include "player.h"
#include "version.h"
#include "window_errors.h"

#include "audio/audio.h"
#include "sound_tab/sound_tab.h"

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

void announce(const Player &player) {
  if (!player.authoring())
    return;
  const std::string banner = "shader system version " SHADER_SYSTEM_VERSION " by DezuDozore";
  player.info(banner);
  writeToLogFile("[INFO]: " + banner, true);
  player.info("Use configuration json file as parameter. Default is configuration.json");
  for (const std::string &line : player.configuration.consoleLines())
    player.error(line);
}

void explainBrokenConfiguration(const Player &player) {
  if (!player.authoring() || !player.configuration.brokenOff)
    return;
  // Start-up goes on with what was read, as it always has; the errors that follow are about
  // defaults the file never got to (a 2.1 context, tune.mp3...), which this line explains.
  player.error(player.configurationFile + ": nothing after that point was read; what follows "
               "runs on the defaults, so mend the file first");
}

void setContextHints(const Player &player) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, player.configuration.shaders.majorVersion);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, player.configuration.shaders.minorVersion);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
}

GLFWwindow *createWindow(Player &player) {
  const DezuDozore::Configuration &configuration = player.configuration;
  const std::string title =
      cutUtf8(configuration.demo.group + " : " + configuration.demo.name, TITLE_BYTES);
  GLFWmonitor *monitor = configuration.demo.release ? glfwGetPrimaryMonitor() : nullptr;
  GLFWwindow *made =
      glfwCreateWindow(configuration.width, configuration.height, title.c_str(), monitor, nullptr);
  catchWindowSystemErrors(player.authoring());
  if (made)
    attachWindow(player, made);
  return made;
}

void setWindowIcon(const Player &player, GLFWwindow *target, const std::string &path) {
  // No icon file is the usual case, not an error.
  if (read_file::problem(path, read_file::IMAGE_CAP) == std::strerror(ENOENT))
    return;
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  std::string reason;
  if (!DezuDozore::Textures::decodeChecked(path, 0, pixels, width, height, reason)) {
    player.error("icon: " + reason);
    return;
  }
  if (width > ICON_SIDE || height > ICON_SIDE)
    pixels = scaleDown(pixels, width, height, width, height);
  GLFWimage icon;
  icon.width = static_cast<int>(width);
  icon.height = static_cast<int>(height);
  icon.pixels = pixels.data();
  glfwSetWindowIcon(target, 1, &icon);
}

void printDiagnostics(const Player &player) {
  const auto &shaders = player.configuration.shaders;
  player.info("opengl vendor:   " + glText(GL_VENDOR));
  player.info("opengl renderer: " + glText(GL_RENDERER));
  player.info("opengl version:  " + glText(GL_VERSION));
  player.info("shading version: " + glText(GL_SHADING_LANGUAGE_VERSION));
  player.info("context version  " + std::to_string(shaders.majorVersion) + "." +
              std::to_string(shaders.minorVersion));
  player.info("bass version:    " + std::to_string(static_cast<unsigned long>(BASS_GetVersion())));
}

void startMusic(Player &player) {
  const auto &tune = player.configuration.tune;
  // A Sound tab is the music: rendered (in the window's context, before the first frame) into
  // a soundtrack file that plays as `music` would.
  std::string file = tune.file;
  if (!player.configuration.shaders.sound.empty()) {
    const std::string rendered =
        sound_tab::soundtrackFile(player.configuration, player.reporter(), false);
    if (!rendered.empty())
      file = rendered;
  }
  const bool opened = player.music.initialize(tune.frequency, file);
  player.info(std::string("audio output: ") + audioOutputDescription());
  if (!opened)
    player.error("music: cannot open " + file + ": " + player.music.lastError());
}

void cleanUp(Player &player) {
  player.engine.closeGraphics();
  glfwDestroyWindow(player.window);
  player.window = nullptr;
  player.engine.close();
  player.music.cleanUp();
  glfwTerminate();
}
