// Sound files: any file is either refused with a reason, or decoded into whole frames of a
// rate and channel count the output can play.
#include "fuzz_input.h"

#include "audio/decode.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::writeInput("sound", data, size);
  audio::Pcm pcm;
  std::string error;
  if (!audio::decodeFile(path.c_str(), pcm, error)) {
    fuzz::require(!error.empty(), "a refused sound file has a reason");
    return 0;
  }
  fuzz::require(pcm.rate > 0 && pcm.channels > 0, "decoded sound has a rate and channels");
  fuzz::require(pcm.samples.size() % pcm.channels == 0, "decoded sound holds whole frames");
  return 0;
}
