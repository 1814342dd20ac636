// PNG frames through LodePNG; see png_frames.h. Each image is written under a temporary name
// and renamed, so a frame file is either whole or absent; the temporaries a killed export left
// go when the next export to the directory opens it. The compression is chosen for
// speed, to keep up with a video export of the same frames: every row with the Up filter
// (a shader's picture changes little from one row to the next) and zlib at level 1 with
// run-length matches only. The files come out about as small as LodePNG's default effort
// makes them, several times faster.
#include "png_frames.h"

#include "platform/files.h"

#include <lodepng.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace video_export {

namespace {

// LodePNG's error codes for what can fail here.
const unsigned noMemory = 83;
const unsigned compressionFailed = 111;

// The zlib stream of the filtered rows, in a buffer LodePNG frees (its allocator is malloc).
unsigned fastZlib(unsigned char **out, std::size_t *outSize, const unsigned char *in,
                  std::size_t inSize, const LodePNGCompressSettings *) {
  if (inSize > UINT_MAX)
    return compressionFailed;
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
    return noMemory;
  const uLong bound = deflateBound(&stream, static_cast<uLong>(inSize));
  auto *buffer = static_cast<unsigned char *>(std::malloc(bound));
  if (buffer == nullptr) {
    deflateEnd(&stream);
    return noMemory;
  }
  stream.next_in = const_cast<Bytef *>(in);
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = buffer;
  stream.avail_out = static_cast<uInt>(bound);
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  const uLong length = stream.total_out;
  deflateEnd(&stream);
  if (!done) {
    std::free(buffer);
    return compressionFailed;
  }
  *out = buffer;
  *outSize = length;
  return 0;
}

const char temporarySuffix[] = ".part";

// The frame whose temporary `entry` is, or -1 when it is no name this sink writes.
int64_t temporaryIndex(const std::string &entry) {
  static const std::string prefix = "frame_", suffix = std::string(".png") + temporarySuffix;
  if (entry.size() <= prefix.size() + suffix.size() || entry.size() > 40 ||
      entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  const std::string digits = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const int64_t index = std::stoll(digits);
  // Only the exact name: "frame_0000042.png.part" is not frame 42's.
  return PngFrames::name(index) + temporarySuffix == entry ? index : -1;
}

// Removes the regular files among `directory`'s entries that are the temporaries of frames
// 0 to `frames` - 1.
void removeLeftTemporaries(const std::string &directory, int64_t frames) {
  std::vector<std::string> entries;
  if (!platform::listDirectory(directory, entries))
    return;
  for (const std::string &entry : entries) {
    const int64_t index = temporaryIndex(entry);
    if (index < 0 || index >= frames)
      continue;
    const std::string file = directory + "/" + entry;
    platform::FileStatus st;
    if (platform::fileStatus(file, st, false) && st.kind == platform::FileKind::Regular)
      platform::removeFile(file);
  }
}

} // namespace

bool PngFrames::open(const std::string &path, int frameWidth, int frameHeight, int64_t frames,
                     std::string &error) {
  directory = path;
  width = frameWidth;
  height = frameHeight;
  if (!platform::makeDirectory(directory) && errno != EEXIST) {
    error = directory + ": " + std::strerror(errno);
    return false;
  }
  if (!platform::isDirectory(directory)) {
    error = directory + ": not a directory";
    return false;
  }
  if (!platform::canWriteInto(directory)) {
    error = directory + ": " + std::strerror(errno);
    return false;
  }
  removeLeftTemporaries(directory, frames);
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
  lodepng::State state;
  state.info_raw.colortype = LCT_RGB;
  state.info_raw.bitdepth = 8;
  state.info_png.color.colortype = LCT_RGB;
  state.info_png.color.bitdepth = 8;
  // Looking for a smaller colour type means a pass over every pixel: RGB it is.
  state.encoder.auto_convert = 0;
  state.encoder.filter_strategy = LFS_TWO;
  state.encoder.zlibsettings.custom_zlib = fastZlib;
  std::vector<unsigned char> png;
  if (unsigned status = lodepng::encode(png, rgb, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), state)) {
    error = std::string("PNG: ") + lodepng_error_text(status);
    return false;
  }
  const std::string final = directory + "/" + name(index);
  const std::string temporary = final + temporarySuffix;
  std::FILE *file = std::fopen(temporary.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  int problem = errno;
  if (file != nullptr && std::fclose(file) != 0 && ok) {
    ok = false;
    problem = errno;
  }
  if (ok && !platform::replaceFile(temporary, final)) {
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
