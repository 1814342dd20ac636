// The soundtrack's waveform for the column beside the row numbers: the file is decoded by
// the audio library on a thread of its own (so a long track does not hold up the window),
// then reduced to the lowest and highest sample of every millisecond. The frame only reads
// the reduced peaks once they are ready.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace editor_app {

class Waveform {
public:
  Waveform() = default;
  ~Waveform(); // waits for a decode still running
  Waveform(const Waveform &) = delete;
  Waveform &operator=(const Waveform &) = delete;

  // Starts decoding `path` in the background (after a decode still running ends); an empty
  // path leaves the waveform absent.
  void load(const std::string &path);

  bool loading() const { return state_.load() == LOADING; }
  bool ready() const { return state_.load() == READY; }
  // Why the file could not be decoded ("" while loading or when it worked).
  std::string error() const;
  double seconds() const; // length, once ready

  // Lowest and highest sample (-1..1, all channels) between two times in seconds; false when
  // not ready or when the span lies outside the sound.
  bool peak(double from, double to, float &low, float &high) const;

  // Builds the peaks from interleaved 16-bit frames (what the background decode calls;
  // public so tests and benchmarks can give it samples directly).
  void setSamples(const int16_t *samples, uint64_t frames, uint32_t channels, uint32_t rate);

  static constexpr int kBucketsPerSecond = 1000;

private:
  void decode(const std::string &path); // on the decoder thread

  enum { ABSENT, LOADING, READY, FAILED };
  std::atomic<int> state_{ABSENT};
  std::thread decoder_;
  std::string error_;              // written by the decoder before state_ becomes FAILED
  std::vector<int16_t> low_, high_; // written before state_ becomes READY
};

} // namespace editor_app
