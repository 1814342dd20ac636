// Mono samples of the playing stream or of decoded frames; see soundtrack_samples.h.
#include "engine/soundtrack_samples.h"

#include "audio/audio.h"
#include "audio/decode.h"

#include <algorithm>

namespace DezuDozore {

namespace {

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

// Of `count` frames from `first`, how many lie before the start (and are silence).
size_t framesBeforeStart(int64_t first, size_t count) {
  return first < 0 ? size_t(std::min<int64_t>(-first, int64_t(count))) : 0;
}

} // namespace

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
  const bool sound = pcm.rate > 0 && pcm.channels > 0 && pcm.samples.data() != nullptr &&
                     pcm.samples.size() / pcm.channels >= pcm.frames;
  samples = sound ? pcm.samples.data() : nullptr;
  frames = sound ? pcm.frames : 0;
  frameRate = sound ? pcm.rate : 0;
  channels = sound ? pcm.channels : 0;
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
