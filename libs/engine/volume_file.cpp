// Shadertoy's binary volumes; see volume_file.h. Every field goes through the endian helpers
// and every size is checked, with overflow in mind, before the texels are trusted.
#include "engine/volume_file.h"

#include "sync/bytes.h"

#include <cstring>

namespace {

constexpr std::size_t HEADER = 20;
constexpr uint16_t BYTES = 0;
constexpr uint16_t FLOATS = 10;

} // namespace

bool readVolume(const unsigned char *bytes, std::size_t size, uint32_t maxSide, Volume &volume,
                std::string &reason) {
  if (size < HEADER || std::memcmp(bytes, "BIN", 3) != 0) {
    reason = "not a volume (no \"BIN\" header of 20 bytes)";
    return false;
  }
  Volume read;
  read.width = get32le(bytes + 4);
  read.height = get32le(bytes + 8);
  read.depth = get32le(bytes + 12);
  read.channels = bytes[16];
  const unsigned layout = bytes[17];
  const uint16_t format = get16le(bytes + 18);
  const std::string sides = std::to_string(read.width) + " x " + std::to_string(read.height) +
                            " x " + std::to_string(read.depth);
  if (read.width == 0 || read.height == 0 || read.depth == 0 || read.width > maxSide ||
      read.height > maxSide || read.depth > maxSide) {
    reason = "a volume of " + sides + " texels: each side must be 1 to " + std::to_string(maxSide);
    return false;
  }
  if (read.channels < 1 || read.channels > 4 || layout != 0 ||
      (format != BYTES && format != FLOATS)) {
    reason = "an unknown kind of volume (" + std::to_string(read.channels) + " channels, layout " +
             std::to_string(layout) + ", format " + std::to_string(format) + ")";
    return false;
  }
  read.floats = format == FLOATS;
  // At most 2^32 per side cubed would overflow; each step is checked against the cap instead.
  const std::size_t texel = std::size_t(read.channels) * (read.floats ? 4 : 1);
  std::size_t total = texel;
  for (uint32_t side : {read.width, read.height, read.depth}) {
    if (total > VOLUME_CAP / side) {
      reason = "a volume of " + sides + " texels is more than " +
               std::to_string(VOLUME_CAP >> 20) + " MiB";
      return false;
    }
    total *= side;
  }
  if (size - HEADER != total) {
    reason = "a volume of " + sides + " texels needs " + std::to_string(total) +
             " bytes after its header, the file has " + std::to_string(size - HEADER);
    return false;
  }
  if (read.floats) {
    // Little-endian IEEE-754 values, turned into this machine's floats one by one.
    read.values.resize(total / 4);
    for (std::size_t i = 0; i < read.values.size(); ++i)
      read.values[i] = bits_float(get32le(bytes + HEADER + 4 * i));
  } else {
    read.texels.assign(bytes + HEADER, bytes + size);
  }
  volume = std::move(read);
  return true;
}
