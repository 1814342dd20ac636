// PNG frames through LodePNG; see png_frames.h. Each image is written under a temporary name
// and renamed, so a frame file is either whole or absent.
#include "png_frames.h"

#include <lodepng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace video_export {

bool PngFrames::open(const std::string &path, int frameWidth, int frameHeight, std::string &error) {
  directory = path;
  width = frameWidth;
  height = frameHeight;
  if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    error = directory + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = directory + ": not a directory";
    return false;
  }
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    error = directory + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string PngFrames::name(int64_t index) {
  char text[40];
  std::snprintf(text, sizeof text, "frame_%06lld.png", static_cast<long long>(index));
  return text;
}

bool PngFrames::write(const uint8_t *rgba, int64_t index, std::string &error) {
  // RGB, top row first: the picture as seen, without the alpha no shader is asked for.
  const std::size_t rowPixels = static_cast<std::size_t>(width);
  rgb.resize(rowPixels * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t *from = rgba + static_cast<std::size_t>(height - 1 - y) * rowPixels * 4;
    unsigned char *to = rgb.data() + static_cast<std::size_t>(y) * rowPixels * 3;
    for (std::size_t x = 0; x < rowPixels; ++x) {
      to[3 * x] = from[4 * x];
      to[3 * x + 1] = from[4 * x + 1];
      to[3 * x + 2] = from[4 * x + 2];
    }
  }
  std::vector<unsigned char> png;
  if (unsigned status = lodepng::encode(png, rgb, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), LCT_RGB, 8)) {
    error = std::string("PNG: ") + lodepng_error_text(status);
    return false;
  }
  const std::string final = directory + "/" + name(index);
  const std::string temporary = final + ".part";
  std::FILE *file = std::fopen(temporary.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  int problem = errno;
  if (file != nullptr && std::fclose(file) != 0 && ok) {
    ok = false;
    problem = errno;
  }
  if (ok && std::rename(temporary.c_str(), final.c_str()) != 0) {
    ok = false;
    problem = errno;
  }
  if (!ok) {
    std::remove(temporary.c_str());
    error = final + ": " + std::strerror(problem);
    return false;
  }
  written.push_back(final);
  return true;
}

bool PngFrames::finish(std::string &) { return true; }

void PngFrames::abandon() {
  for (const std::string &file : written)
    std::remove(file.c_str());
  written.clear();
}

} // namespace video_export
