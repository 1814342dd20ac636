// Decoding of the configured PNG images into 8-bit RGBA pixels kept in memory for every
// shader build. An image is checked before it is decoded: only a regular file within the
// image cap is read, and its header's size must fit the OpenGL limit and the memory cap.
// Whatever is skipped is recorded in `problems` with the reason.
#include "engine/textures.h"

#include "read_file.h"

#include <lodepng.h>

#include <cstdint>
#include <utility>

namespace DezuDozore {

namespace {

std::string describePixels(unsigned width, unsigned height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace

bool Textures::decodeChecked(const std::string &file, unsigned maxSide, std::vector<unsigned char> &pixels,
                             unsigned &width, unsigned &height, std::string &reason) {
  std::string bytes;
  if (!read_file::whole(file, read_file::IMAGE_CAP, bytes, reason)) {
    reason = "cannot read " + file + ": " + reason;
    return false;
  }
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  lodepng::State state;
  unsigned status = lodepng_inspect(&width, &height, &state, data, bytes.size());
  if (status == 0 && maxSide != 0 && (width > maxSide || height > maxSide)) {
    reason = file + " is " + describePixels(width, height) + ", more than the limit of " +
             std::to_string(maxSide) + " per side";
    return false;
  }
  if (status == 0 && static_cast<std::uint64_t>(width) * height * 4 > DECODED_CAP) {
    reason = file + " is " + describePixels(width, height) + ", more than the " +
             std::to_string(DECODED_CAP >> 20) + " MiB that one decoded image may take";
    return false;
  }
  if (status == 0)
    status = lodepng::decode(pixels, width, height, data, bytes.size(), LCT_RGBA, 8);
  if (status != 0) {
    reason = file + " does not decode: " + lodepng_error_text(status);
    return false;
  }
  return true;
}

void Textures::setTextures(std::vector<Asset> assets, unsigned maxSide) {
  for (const Asset &asset : assets) {
    Texture texture;
    texture.name = asset.name;
    texture.file = asset.file;
    std::string reason;
    if (!decodeChecked(asset.file, maxSide, texture.pixels, texture.width, texture.height, reason)) {
      problems.push_back("texture " + asset.name + ": " + reason);
      continue;
    }
    entries.push_back(std::move(texture));
  }
}

} // namespace DezuDozore
