// Decoding of the configured PNG images into 8-bit RGBA pixels kept in memory for every
// shader build; an image that cannot be read or decoded is left out without a word.
#include "demo/textures.h"

#include <lodepng.h>

#include <utility>

namespace DezuDozore {

void Textures::setTextures(std::vector<Asset> assets) {
  for (const Asset &asset : assets) {
    Texture texture;
    texture.name = asset.name;
    std::vector<unsigned char> file;
    // load_file leaves the buffer empty on a missing file, which decode then refuses.
    lodepng::load_file(file, asset.file);
    unsigned width = 0;
    unsigned height = 0;
    const unsigned status = lodepng::decode(texture.pixels, width, height, file, LCT_RGBA, 8);
    if (status != 0)
      continue;
    texture.width = width;
    texture.height = height;
    entries.push_back(std::move(texture));
  }
}

} // namespace DezuDozore
