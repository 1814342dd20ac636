// The soundtrack's decoded samples as the spectrum analysis reads them, its channels mixed to
// mono: the player's from the audio layer's stream, peeked without moving it; the exporter's
// from the frames it decoded itself. Both are the file's own frames at its own rate, mixed
// alike, so the two programs see the same samples. The one place where samples are read out
// of the audio layer.
#pragma once

#include "spectrum/spectrum.h"

#include <cstdint>
#include <vector>

namespace audio {
struct Pcm;
}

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

// Frames already decoded into memory; they must stay there while this reads them.
class DecodedSamples : public spectrum::SampleSource {
public:
  // Reads `pcm` from now on; an empty one is silence at rate 0.
  void follow(const audio::Pcm &pcm);
  // Reads `frames` interleaved frames of `channels` at `rate` from now on (16-bit, as the
  // audio layer decodes them); none, or a rate or channel count of 0, is silence at rate 0.
  void follow(const int16_t *interleaved, uint64_t frames, uint32_t rate, uint32_t channels);

  uint32_t rate() const override;
  void read(int64_t first, size_t count, float *mono) const override;

private:
  const int16_t *samples = nullptr;
  uint64_t frames = 0;
  uint32_t frameRate = 0;
  uint32_t channels = 0;
};

// The mix both sources share: each frame's channels averaged, scaled to -1..1.
void mixToMono(const int16_t *frames, size_t count, uint32_t channels, float *mono);
// Of `count` frames from `first`, how many lie before the start (and are silence).
size_t framesBeforeStart(int64_t first, size_t count);

} // namespace DezuDozore
