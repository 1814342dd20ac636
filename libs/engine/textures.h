// The texture images: every configured PNG decoded once into 8-bit RGBA, for the engine to
// upload into its textures. Images that cannot be used are left out and recorded with the
// reason.
#pragma once

#include "engine/configuration.h"

#include <cstddef>
#include <string>
#include <vector>

namespace DezuDozore {

class Textures {
public:
  struct Texture {
    std::string name;
    std::string file;
    std::vector<unsigned char> pixels;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int handle = 0;
  };

  // Pixels one decoded image may take, checked from the header before decoding.
  static constexpr std::size_t DECODED_CAP = std::size_t(256) << 20;

  std::vector<Texture> entries;
  // One line per asset left out: "texture <name>: <file> does not decode: <reason>", ...
  std::vector<std::string> problems;

  // Decodes each asset's file in order. An asset gets no entry (and a line in `problems`)
  // when its file is not a regular file within the image cap, does not decode, is wider or
  // taller than `maxSide` pixels (0: no limit) or would take more than DECODED_CAP.
  void setTextures(std::vector<Asset> assets, unsigned maxSide = 0);

  // Reads and decodes one PNG file under the same rules into RGBA pixels; false with the
  // reason (naming the file) when it cannot be used.
  static bool decodeChecked(const std::string &file, unsigned maxSide,
                            std::vector<unsigned char> &pixels, unsigned &width,
                            unsigned &height, std::string &reason);
};

} // namespace DezuDozore
