// Volumes in Shadertoy's binary layout, read from bytes: a 20-byte little-endian header
// ("BIN", a byte, then width, height and depth as 32-bit counts, the channel count (1 to 4)
// as a byte, a layout byte (0), and the format as 16 bits: 0 for bytes, 10 for 32-bit
// floats), then the texels, x fastest, then y, then z. No OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Volume {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  uint32_t channels = 0;
  bool floats = false;
  // The texels, width * height * depth * channels of them: bytes, or for a volume of floats
  // the values (and no bytes).
  std::vector<unsigned char> texels;
  std::vector<float> values;
};

// Texels one volume may hold, checked from the header before anything is copied.
constexpr std::size_t VOLUME_CAP = std::size_t(256) << 20;

// Reads a volume from `size` bytes. False with the reason, `volume` untouched, when the
// header is no volume's, a side is 0 or larger than `maxSide`, the texels would take more than
// VOLUME_CAP, or the bytes after the header are not exactly the texels.
bool readVolume(const unsigned char *bytes, std::size_t size, uint32_t maxSide, Volume &volume,
                std::string &reason);
