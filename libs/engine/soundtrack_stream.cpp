// The audio layer's side of the soundtrack's samples: the playing stream, peeked without moving
// it, and frames the audio layer decoded; see soundtrack_samples.h.
#include "engine/soundtrack_samples.h"

#include "audio/audio.h"
#include "audio/decode.h"

#include <algorithm>

namespace DezuDozore {

void SoundtrackSamples::follow(uint32_t handle) {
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
  const size_t skip = framesBeforeStart(first, count);
  const size_t wanted = count - skip;
  if (wanted == 0)
    return;
  frames.resize(wanted * channels);
  const uint64_t frameBytes = uint64_t(channels) * sizeof(int16_t);
  const uint64_t from = uint64_t(first + int64_t(skip)) * frameBytes;
  const uint32_t copied =
      audioStreamPeek(stream, from, frames.data(), uint32_t(wanted * frameBytes));
  mixToMono(frames.data(), size_t(copied / frameBytes), channels, mono + skip);
}

void DecodedSamples::follow(const audio::Pcm &pcm) {
  // Frames the buffer does not hold are never read.
  const bool whole = pcm.channels > 0 && pcm.samples.size() / pcm.channels >= pcm.frames;
  follow(whole ? pcm.samples.data() : nullptr, pcm.frames, pcm.rate, pcm.channels);
}

} // namespace DezuDozore
