// Mono samples of the playing stream; see soundtrack_samples.h.
#include "demo/soundtrack_samples.h"

#include "audio/audio.h"

#include <algorithm>

namespace DezuDozore {

void SoundtrackSamples::follow(uint32_t handle) {
  // Cleared first, so a handle whose format is refused leaves silence at rate 0 rather than the
  // previous stream's values.
  stream = 0;
  frameRate = channels = 0;
  uint32_t rate = 0, count = 0;
  if (handle != 0 && audioStreamFormat(handle, &rate, &count) && rate > 0 && count > 0) {
    stream = handle;
    frameRate = rate;
    channels = count;
  }
}

uint32_t SoundtrackSamples::rate() const { return frameRate; }

void SoundtrackSamples::read(int64_t first, size_t count, float *mono) const {
  std::fill(mono, mono + count, 0.0f);
  if (stream == 0 || count == 0)
    return;
  // Frames before the start are silence; the rest is peeked, up to the end of the sound.
  const size_t skip = first < 0 ? size_t(std::min<int64_t>(-first, int64_t(count))) : 0;
  // With first = -100 and count = 256, skip is 100 and 156 frames are read from frame 0 into
  // mono[100] onwards; with first = -1000, skip is capped at 256 and nothing is left to read.
  const size_t wanted = count - skip;
  if (wanted == 0)
    return;
  frames.resize(wanted * channels);
  const uint64_t frameBytes = uint64_t(channels) * sizeof(int16_t);
  const uint64_t from = uint64_t(first + int64_t(skip)) * frameBytes;
  const uint32_t copied =
      audioStreamPeek(stream, from, frames.data(), uint32_t(wanted * frameBytes));
  // The division drops a partial frame; entries past got keep the zeros of the fill.
  const size_t got = size_t(copied / frameBytes);
  // In stereo the scale is 1/65536: two samples of -32768 sum to -65536 and give -1.0.
  const float scale = 1.0f / (32768.0f * float(channels));
  for (size_t f = 0; f < got; ++f) {
    int sum = 0;
    for (uint32_t c = 0; c < channels; ++c)
      sum += frames[f * channels + c];
    mono[skip + f] = float(sum) * scale;
  }
}

} // namespace DezuDozore
