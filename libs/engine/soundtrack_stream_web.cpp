// The soundtrack's samples in the web build, which has no audio layer: the page plays the
// soundtrack itself and hands its decoded frames to the engine (DecodedSamples::follow with
// frames). No audio-layer stream exists there, so a stream followed is silence.
#include "engine/soundtrack_samples.h"

#include <algorithm>

namespace DezuDozore {

void SoundtrackSamples::follow(uint32_t) { stream = 0, frameRate = channels = 0; }

uint32_t SoundtrackSamples::rate() const { return frameRate; }

void SoundtrackSamples::read(int64_t, size_t count, float *mono) const {
  std::fill(mono, mono + count, 0.0f);
}

} // namespace DezuDozore
