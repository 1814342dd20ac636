// Texture images: any file is either refused with a reason naming it, or decoded into
// exactly width × height RGBA pixels within the side and memory limits.
#include "fuzz_input.h"

#include "engine/textures.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::writeInput("image.png", data, size);
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  std::string reason;
  const unsigned maxSide = 4096;
  if (!DezuDozore::Textures::decodeChecked(path, maxSide, pixels, width, height, reason)) {
    fuzz::require(!reason.empty(), "a refused image has a reason");
    return 0;
  }
  fuzz::require(width > 0 && height > 0 && width <= maxSide && height <= maxSide,
                "a decoded image keeps within its side limit");
  fuzz::require(pixels.size() == size_t(width) * height * 4, "four bytes a pixel, no more");
  return 0;
}
