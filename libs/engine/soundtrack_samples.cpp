// Mono samples of decoded frames, and the mix to mono that both sources share; see
// soundtrack_samples.h. The playing stream's side, which needs the audio layer, is in
// soundtrack_stream.cpp.
#include "engine/soundtrack_samples.h"

#include <algorithm>

namespace DezuDozore {

// The one mix of both sources: the average of the channels, scaled to -1..1.
void mixToMono(const int16_t *frames, size_t count, uint32_t channels, float *mono) {
  const float scale = 1.0f / (32768.0f * float(channels));
  for (size_t f = 0; f < count; ++f) {
    int sum = 0;
    for (uint32_t c = 0; c < channels; ++c)
      sum += frames[f * channels + c];
    mono[f] = float(sum) * scale;
  }
}

size_t framesBeforeStart(int64_t first, size_t count) {
  return first < 0 ? size_t(std::min<int64_t>(-first, int64_t(count))) : 0;
}

void DecodedSamples::follow(const int16_t *interleaved, uint64_t count, uint32_t rate,
                            uint32_t channelCount) {
  const bool sound = rate > 0 && channelCount > 0 && interleaved != nullptr;
  samples = sound ? interleaved : nullptr;
  frames = sound ? count : 0;
  frameRate = sound ? rate : 0;
  channels = sound ? channelCount : 0;
}

uint32_t DecodedSamples::rate() const { return frameRate; }

void DecodedSamples::read(int64_t first, size_t count, float *mono) const {
  std::fill(mono, mono + count, 0.0f);
  if (samples == nullptr || count == 0)
    return;
  const size_t skip = framesBeforeStart(first, count);
  const int64_t from = first + int64_t(skip);
  if (skip == count || uint64_t(from) >= frames)
    return;
  const size_t inside = size_t(std::min<uint64_t>(count - skip, frames - uint64_t(from)));
  mixToMono(samples + uint64_t(from) * channels, inside, channels, mono + skip);
}

} // namespace DezuDozore
