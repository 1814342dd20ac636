// Waveform peaks: one low/high pair per millisecond, so drawing a row costs a handful of
// buckets however long the soundtrack is.
#include "waveform.h"

#include "audio/decode.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace editor_app {

// The decoder thread writes into this object, so it has to end before the members go; destroying a
// std::thread that is still joinable would also terminate the program.
Waveform::~Waveform() {
  if (decoder_.joinable())
    decoder_.join();
}

void Waveform::load(const std::string &path) {
  if (decoder_.joinable())
    decoder_.join();
  if (path.empty()) {
    state_ = ABSENT;
    return;
  }
  // Set before the thread starts: set afterwards, it could overwrite the READY or FAILED of a
  // quick decode.
  state_ = LOADING;
  try {
    decoder_ = std::thread([this, path] { decode(path); });
  } catch (const std::system_error &e) { // no thread to be had: no waveform, nothing else lost
    error_ = path + ": cannot start decoding: " + e.what();
    state_ = FAILED;
  }
}

void Waveform::decode(const std::string &path) {
  audio::Pcm pcm;
  std::string problem;
  if (!audio::decodeFile(path.c_str(), pcm, problem)) {
    error_ = path + ": " + problem;
    state_ = FAILED;
    return;
  }
  setSamples(pcm.samples.data(), pcm.frames, pcm.channels, pcm.rate);
}

// Checking for FAILED first keeps the caller off error_ while the decoder may still be writing it.
std::string Waveform::error() const { return state_.load() == FAILED ? error_ : std::string(); }

double Waveform::seconds() const {
  return ready() ? double(low_.size()) / kBucketsPerSecond : 0.0;
}

void Waveform::setSamples(const int16_t *samples, uint64_t frames, uint32_t channels,
                          uint32_t rate) {
  if (samples == nullptr || frames == 0 || channels == 0 || rate == 0) {
    error_ = "no sound in the file";
    state_ = FAILED;
    return;
  }
  // Rounds up so a partial last millisecond gets its bucket: 44101 frames at 44100 Hz make 1001,
  // and the last frame falls in bucket 1000.
  const uint64_t buckets = (frames * kBucketsPerSecond + rate - 1) / rate;
  low_.assign(buckets, INT16_MAX);
  high_.assign(buckets, INT16_MIN);
  for (uint64_t f = 0; f < frames; ++f) {
    const uint64_t b = f * kBucketsPerSecond / rate;
    for (uint32_t c = 0; c < channels; ++c) {
      const int16_t s = samples[f * channels + c];
      low_[b] = std::min(low_[b], s);
      high_[b] = std::max(high_[b], s);
    }
  }
  // Stored last, since readers on other threads take READY to mean both vectors are complete.
  state_ = READY;
}

bool Waveform::peak(double from, double to, float &low, float &high) const {
  if (!ready() || low_.empty() || !(to > from))
    return false;
  const double last = double(low_.size());
  // Widened to whole buckets: 0.0102 to 0.0108 s becomes 10 to 11, so bucket 10 is read.
  double a = std::floor(from * kBucketsPerSecond), b = std::ceil(to * kBucketsPerSecond);
  if (b <= 0 || a >= last)
    return false;
  const size_t first = size_t(std::max(0.0, a)), end = size_t(std::min(last, std::max(b, a + 1)));
  int16_t lo = INT16_MAX, hi = INT16_MIN;
  for (size_t i = first; i < end; ++i) {
    lo = std::min(lo, low_[i]);
    hi = std::max(hi, high_[i]);
  }
  // Maps -32768 to exactly -1, while 32767 stays just below 1.
  low = float(lo) / 32768.0f;
  high = float(hi) / 32768.0f;
  return true;
}

} // namespace editor_app
