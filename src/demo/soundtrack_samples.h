// The soundtrack's decoded samples as the spectrum analysis reads them: the audio layer's
// stream peeked without moving it, its channels mixed to mono. The one place where samples
// are read out of the audio layer.
#pragma once

#include "spectrum/spectrum.h"

#include <cstdint>
#include <vector>

namespace DezuDozore {

class SoundtrackSamples : public spectrum::SampleSource {
public:
  // Reads `stream` from now on; 0 (no stream) is silence at rate 0.
  void follow(uint32_t stream);

  uint32_t rate() const override;
  void read(int64_t first, size_t count, float *mono) const override;

private:
  uint32_t stream = 0;
  uint32_t frameRate = 0;
  uint32_t channels = 0;
  mutable std::vector<int16_t> frames;
};

} // namespace DezuDozore
