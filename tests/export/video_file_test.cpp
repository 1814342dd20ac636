// The video file's bytes, without OpenGL: synthetic frames (gradients and noise, every pixel
// different, bottom row first as OpenGL reads them) and a synthetic soundtrack written through
// VideoFile into each container that gives the same bits on every machine, then compared by
// digest with the files this code wrote when frames were converted and encoded on one thread.
// Any change in the colour conversion, the encoder's settings, the order of the packets or
// the sound's muxing changes a digest. A change of FFmpeg or x264 in Debian may too: then
// check that the new files play as before and take their digests as the new ones.
#include "video_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace video_export;

// FNV-1a, 64 bits: enough to tell two files apart.
uint64_t digest(const std::string &bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Frame `index` of a 160x96 clip: moving gradients with a fixed noise in every channel.
std::vector<uint8_t> frame(int64_t index, int width, int height) {
  std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t *p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / width + index * 3);
      p[1] = uint8_t(y * 255 / height + ((noise >> 24) & 31));
      p[2] = uint8_t((x + y + index * 5) ^ (noise >> 27));
      p[3] = 255;
    }
  return rgba;
}

std::string writeClip(const std::string &path, Container container, bool lossless,
                      std::string &error) {
  const int width = 160, height = 96;
  const int64_t frames = 30;
  // 0.5 s of a stereo tone at 44.1 kHz, which the 30 frames at 60 fps cover exactly.
  std::vector<int16_t> samples(22050 * 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(((i / 2) * (i % 2 ? 7 : 5) % 200) * 100 - 10000);
  SoundSegment sound;
  sound.samples = samples.data();
  sound.rate = 44100;
  sound.channels = 2;
  sound.available = 22050;
  sound.count = 22050;
  VideoSettings settings;
  settings.container = container;
  settings.width = width;
  settings.height = height;
  settings.fps = Rational{60, 1};
  settings.lossless = lossless;
  settings.sound = &sound;
  VideoFile video;
  if (!video.open(path, settings, error))
    return "";
  for (int64_t i = 0; i < frames; ++i)
    if (!video.write(frame(i, width, height).data(), i, error))
      return "";
  if (!video.finish(error))
    return "";
  return readAll(path);
}

TEST(VideoFile, EachContainerWritesTheSameBytesAsBefore) {
  TempDir dir;
  const struct {
    const char *file;
    Container container;
    bool lossless;
    uint64_t digest;
  } clips[] = {
      {"clip.mp4", Container::MP4, false, 0x287cf922c6ae5301ull},
      {"clip.mkv", Container::MKV, false, 0xe4b292d429b6fb26ull},
      {"exact.mp4", Container::MP4, true, 0x22b69d0f1406eab4ull},
      {"exact.mkv", Container::MKV, true, 0x819fda9857469009ull},
  };
  for (const auto &clip : clips) {
    SCOPED_TRACE(clip.file);
    std::string error;
    const std::string bytes = writeClip(dir.file(clip.file), clip.container, clip.lossless, error);
    ASSERT_FALSE(bytes.empty()) << error;
    char seen[32];
    std::snprintf(seen, sizeof seen, "0x%016llxull", static_cast<unsigned long long>(digest(bytes)));
    EXPECT_EQ(digest(bytes), clip.digest) << "digest " << seen << " of " << bytes.size() << " bytes";
  }
}

} // namespace
