// The texture images: every configured PNG decoded once into 8-bit RGBA and kept in memory,
// so each shader build can upload them again without reading the files.
#pragma once

#include "demo/configuration.h"

#include <string>
#include <vector>

namespace DezuDozore {

class Textures {
public:
  struct Texture {
    std::string name;
    std::vector<unsigned char> pixels;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int handle = 0;
    int location = 0;
  };

  std::vector<Texture> entries;

  // Decodes each asset's file in order; assets that fail to decode get no entry.
  void setTextures(std::vector<Asset> assets);
};

} // namespace DezuDozore
