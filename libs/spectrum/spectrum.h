// The soundtrack as a 512 x 2 single-channel picture: row 0 the spectrum (2048-sample
// Blackman window of the mono mix, |X|/N in dB from -100..-30 mapped to 0..255, first 512
// bins, smoothed 0.8 per analysis), row 1 the waveform (the last 512 samples, -1..1 to 0..255).
// Analyses fall at 60 per second of soundtrack time and the smoothing looks back a fixed
// number of them, so the picture is a pure function of the time and the samples: the same
// whether the time was reached by playing, seeking, pausing or exporting. No OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace spectrum {

constexpr int WIDTH = 512;
constexpr int HEIGHT = 2;
constexpr int FFT_SIZE = 2048;
constexpr int ANALYSES_PER_SECOND = 60;
// Analyses the smoothing looks back over: 0.8^32 leaves under 0.1% to what lies before.
constexpr int LOOKBACK = 32;
constexpr double SMOOTHING = 0.8;
constexpr double MIN_DECIBELS = -100.0;
constexpr double MAX_DECIBELS = -30.0;

using Picture = std::vector<uint8_t>; // WIDTH x HEIGHT bytes, row 0 first

// The decoded soundtrack as mono samples in -1..1.
class SampleSource {
public:
  virtual ~SampleSource() = default;
  // Frames per second; 0 when there is no sound at all.
  virtual uint32_t rate() const = 0;
  // Fills `mono` with `count` samples from frame `first` on; frames before the start or past
  // the end are silence (0).
  virtual void read(int64_t first, size_t count, float *mono) const = 0;
};

// The analysis index in force at `seconds`: analyses at k / 60 s, the latest one at or before
// the time. Times before 0 have negative indices, which hear silence.
int64_t analysisAt(double seconds);

class Analyser {
public:
  Analyser();
  ~Analyser();
  Analyser(const Analyser &) = delete;
  Analyser &operator=(const Analyser &) = delete;

  // The picture for `seconds` of `source`. Analyses already made for the same source are
  // kept, so playing on costs one transform per new analysis; a jump costs up to LOOKBACK.
  const Picture &pictureAt(double seconds, const SampleSource &source);

  // Forgets every kept analysis: call when the samples behind a source change.
  void forget();

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace spectrum
