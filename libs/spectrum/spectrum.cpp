// The spectrum and waveform picture; see spectrum.h. The transform is KissFFT's real FFT.
// Magnitudes of the last LOOKBACK analyses are kept in a ring keyed by analysis index, so a
// frame of steady play costs one transform and a jump at most LOOKBACK of them.
#include "spectrum/spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace spectrum {

namespace {

constexpr int BINS = WIDTH;
constexpr int64_t NO_ANALYSIS = std::numeric_limits<int64_t>::min();

// Last sample (exclusive) heard by analysis `k`: the frame at k / 60 s.
int64_t analysisEnd(int64_t k, uint32_t rate) {
  return k * int64_t(rate) / ANALYSES_PER_SECOND;
}

uint8_t toByte(double value) {
  return uint8_t(std::clamp(value, 0.0, 255.0));
}

} // namespace

int64_t analysisAt(double seconds) {
  if (!(seconds > -1e12 && seconds < 1e12))
    return -1;
  // A time computed as k / 60 may land an ulp below k analyses; it still means analysis k.
  return int64_t(std::floor(seconds * ANALYSES_PER_SECOND + 1e-6));
}

struct Analyser::Impl {
  kiss_fftr_cfg transform = kiss_fftr_alloc(FFT_SIZE, 0, nullptr, nullptr);
  std::array<float, FFT_SIZE> window{};
  std::array<float, FFT_SIZE> samples{};
  std::array<kiss_fft_cpx, FFT_SIZE / 2 + 1> bins{};

  std::array<int64_t, LOOKBACK> kept{};
  std::array<std::array<float, BINS>, LOOKBACK> magnitudes{};
  std::array<double, BINS> smoothed{};

  const SampleSource *source = nullptr;
  uint32_t rate = 0;
  int64_t shown = NO_ANALYSIS;
  Picture picture = Picture(size_t(WIDTH) * HEIGHT, 0);

  Impl() {
    // Blackman, as periodic over the transform size.
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < FFT_SIZE; ++n) {
      const double x = double(n) / FFT_SIZE;
      window[size_t(n)] = float(0.42 - 0.5 * std::cos(2 * pi * x) + 0.08 * std::cos(4 * pi * x));
    }
    kept.fill(NO_ANALYSIS);
  }
  ~Impl() { kiss_fftr_free(transform); }

  // |X| / N of the first BINS bins for analysis `k`, made once and kept while in the ring.
  const std::array<float, BINS> &magnitudesOf(int64_t k) {
    const size_t slot = size_t(((k % LOOKBACK) + LOOKBACK) % LOOKBACK);
    std::array<float, BINS> &out = magnitudes[slot];
    if (kept[slot] == k)
      return out;
    kept[slot] = k;
    const int64_t end = analysisEnd(k, rate);
    if (end <= 0 || transform == nullptr) {
      out.fill(0.0f);
      return out;
    }
    source->read(end - FFT_SIZE, FFT_SIZE, samples.data());
    for (size_t n = 0; n < samples.size(); ++n)
      samples[n] *= window[n];
    kiss_fftr(transform, samples.data(), bins.data());
    for (size_t b = 0; b < out.size(); ++b)
      out[b] = std::sqrt(bins[b].r * bins[b].r + bins[b].i * bins[b].i) / float(FFT_SIZE);
    return out;
  }

  void draw(int64_t k) {
    smoothed.fill(0.0);
    for (int64_t j = k - LOOKBACK + 1; j <= k; ++j) {
      const std::array<float, BINS> &m = magnitudesOf(j);
      for (size_t b = 0; b < smoothed.size(); ++b)
        smoothed[b] = SMOOTHING * smoothed[b] + (1.0 - SMOOTHING) * m[b];
    }
    const double scale = 255.0 / (MAX_DECIBELS - MIN_DECIBELS);
    for (size_t b = 0; b < smoothed.size(); ++b) {
      // Silence is -infinity dB, which clamps to 0 like anything below the floor.
      const double decibels =
          smoothed[b] > 0.0 ? 20.0 * std::log10(smoothed[b]) : MIN_DECIBELS - 1.0;
      picture[b] = toByte(scale * (decibels - MIN_DECIBELS));
    }
    const int64_t end = analysisEnd(k, rate);
    source->read(end - WIDTH, WIDTH, samples.data());
    for (size_t n = 0; n < size_t(WIDTH); ++n)
      picture[size_t(WIDTH) + n] = toByte(128.0 * (double(samples[n]) + 1.0));
  }
};

Analyser::Analyser() : impl(std::make_unique<Impl>()) {}

Analyser::~Analyser() = default;

void Analyser::forget() {
  impl->kept.fill(NO_ANALYSIS);
  impl->shown = NO_ANALYSIS;
  impl->source = nullptr;
}

const Picture &Analyser::pictureAt(double seconds, const SampleSource &source) {
  if (&source != impl->source || source.rate() != impl->rate) {
    forget();
    impl->source = &source;
    impl->rate = source.rate();
  }
  const int64_t k = impl->rate == 0 ? -1 : analysisAt(seconds);
  if (k != impl->shown) {
    impl->draw(k);
    impl->shown = k;
  }
  return impl->picture;
}

} // namespace spectrum
