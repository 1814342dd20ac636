// The spectrum picture from samples made in memory: a pure tone lights its own bin and leaves
// far bins dark, the waveform row is the last samples, the smoothing builds up over analyses
// and lets go again, and the picture of a time does not depend on how the time was reached.
#include "spectrum/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using spectrum::Analyser;
using spectrum::Picture;
using spectrum::WIDTH;

const double PI = 3.14159265358979323846;

// Samples from a function of the frame, silence before 0 and from `frames` on.
class Generated : public spectrum::SampleSource {
public:
  Generated(uint32_t rate, int64_t frames, std::function<float(int64_t)> at)
      : frameRate(rate), frames(frames), at(std::move(at)) {}
  uint32_t rate() const override { return frameRate; }
  void read(int64_t first, size_t count, float *mono) const override {
    for (size_t n = 0; n < count; ++n) {
      const int64_t frame = first + int64_t(n);
      mono[n] = frame >= 0 && frame < frames ? at(frame) : 0.0f;
    }
  }

private:
  uint32_t frameRate;
  int64_t frames;
  std::function<float(int64_t)> at;
};

Generated tone(double hertz, double amplitude, uint32_t rate = 44100, double seconds = 10.0) {
  return Generated(rate, int64_t(seconds * rate), [=](int64_t frame) {
    return float(amplitude * std::sin(2 * PI * hertz * double(frame) / rate));
  });
}

int spectrumAt(const Picture &p, int bin) { return p[size_t(bin)]; }
int waveAt(const Picture &p, int n) { return p[size_t(WIDTH + n)]; }

// The bin nearest `hertz` at `rate` for the 2048-point transform.
int binOf(double hertz, uint32_t rate) { return int(std::lround(hertz * spectrum::FFT_SIZE / rate)); }

TEST(Spectrum, APureToneIsBrightAtItsBinAndDarkFarFromIt) {
  const struct {
    double hertz;
    uint32_t rate;
  } cases[] = {{1000.0, 44100}, {1000.0, 48000}, {3000.0, 44100}, {250.0, 22050}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.hertz) + " Hz at " + std::to_string(c.rate));
    const Generated source = tone(c.hertz, 0.5, c.rate);
    Analyser analyser;
    const Picture &p = analyser.pictureAt(2.0, source);
    const int bin = binOf(c.hertz, c.rate);
    // 0.5 amplitude, Blackman gain 0.42, |X|/N: about -20 dB, above the -30 dB top.
    EXPECT_EQ(spectrumAt(p, bin), 255);
    for (int far : {bin - 40, bin + 40, bin + 200, 5, 511}) {
      if (far < 0 || far >= WIDTH || std::abs(far - bin) < 40)
        continue;
      EXPECT_EQ(spectrumAt(p, far), 0) << "bin " << far;
    }
  }
}

TEST(Spectrum, LevelsFollowTheDecibelScale) {
  // A quiet tone sits inside the -100..-30 dB range: its peak byte tells its level. The peak
  // of a sine of amplitude a through the Blackman window is a * 0.42 / 2.
  const double amplitude = 0.005;
  const Generated source = tone(1000.0, amplitude);
  Analyser analyser;
  const Picture &p = analyser.pictureAt(3.0, source);
  int peak = 0;
  for (int b = 0; b < WIDTH; ++b)
    peak = std::max(peak, spectrumAt(p, b));
  const double decibels = 20 * std::log10(amplitude * 0.42 / 2);
  const double expected = 255.0 * (decibels + 100.0) / 70.0;
  // The tone falls between bins, which lowers the peak by up to about 1.1 dB.
  EXPECT_LE(peak, int(expected) + 1);
  EXPECT_GE(peak, int(expected - 255.0 * 1.2 / 70.0));
}

TEST(Spectrum, TheWaveformRowIsTheLastSamplesBeforeTheAnalysis) {
  const uint32_t rate = 44100;
  const Generated source = tone(440.0, 0.8, rate);
  Analyser analyser;
  for (double t : {1.0, 1.0 + 0.5 / 60, 2.25}) {
    SCOPED_TRACE(t);
    const Picture &p = analyser.pictureAt(t, source);
    const int64_t end = spectrum::analysisAt(t) * rate / 60;
    for (int n = 0; n < WIDTH; n += 37) {
      const double x = 0.8 * std::sin(2 * PI * 440.0 * double(end - WIDTH + n) / rate);
      EXPECT_NEAR(waveAt(p, n), 128.0 * (x + 1.0), 1.0) << "sample " << n;
    }
  }
}

TEST(Spectrum, SilenceAndTimesBeforeTheStartAreDarkWithAFlatWave) {
  const Generated silent(44100, 44100 * 10, [](int64_t) { return 0.0f; });
  const Generated none(0, 0, [](int64_t) { return 1.0f; });
  const Generated loud = tone(1000.0, 0.5);
  Analyser analyser;
  const struct {
    const spectrum::SampleSource *source;
    double t;
  } cases[] = {{&silent, 1.0}, {&none, 1.0}, {&loud, -1.0}, {&loud, 0.0}, {&loud, std::nan("")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.t);
    const Picture &p = analyser.pictureAt(c.t, *c.source);
    for (int b = 0; b < WIDTH; ++b) {
      ASSERT_EQ(spectrumAt(p, b), 0) << "bin " << b;
      ASSERT_EQ(waveAt(p, b), 128) << "sample " << b;
    }
  }
}

TEST(Spectrum, SmoothingRisesAtAnOnsetAndDecaysAfterTheEnd) {
  // A quiet tone (about -67 dB, inside the range) from 1 s to 2 s; 48 kHz gives 800 frames
  // per analysis.
  const uint32_t rate = 48000;
  const Generated burst(rate, 2 * rate, [=](int64_t frame) {
    return frame >= rate ? float(0.002 * std::sin(2 * PI * 1000.0 * double(frame) / rate)) : 0.0f;
  });
  const int bin = binOf(1000.0, rate);
  const auto levelAt = [&](int analysis) {
    Analyser analyser;
    return spectrumAt(analyser.pictureAt(analysis / 60.0, burst), bin);
  };
  const int full = levelAt(115);
  ASSERT_GT(full, 100);
  ASSERT_LT(full, 255);
  // Rising from the first analysis that hears the tone, and well below the full level there:
  // that analysis counts a fifth, and only part of its window is tone.
  const int onset = levelAt(61);
  EXPECT_LT(onset, full - 255.0 * 20 * std::log10(5.0) / 70.0);
  for (int k = 62; k < 70; ++k)
    EXPECT_GE(levelAt(k), levelAt(k - 1)) << "analysis " << k;
  EXPECT_GE(levelAt(75), full - 1);
  // Once the windows hear only silence (from analysis 123 on, 2048 frames past the end) each
  // analysis keeps 0.8 of the one before: 1.94 dB, about 7 steps, lower.
  const double step = 255.0 * 20 * std::log10(1 / 0.8) / 70.0;
  for (int k = 124; k < 130; ++k)
    EXPECT_NEAR(levelAt(k - 1) - levelAt(k), step, 1.0) << "analysis " << k;
  // Dark once the look-back has passed.
  EXPECT_EQ(levelAt(123 + spectrum::LOOKBACK), 0);
}

TEST(Spectrum, TheSameTimeGivesTheSamePictureByPlayingSeekingOrPausing) {
  // A tone that glides, so every analysis differs from the one before.
  const uint32_t rate = 44100;
  const Generated glide(rate, 20 * rate, [=](int64_t frame) {
    const double t = double(frame) / rate;
    return float(0.3 * std::sin(2 * PI * (200.0 * t + 150.0 * t * t)));
  });
  const double target = 3.0 + 7.3 / 60;

  Analyser fresh;
  const Picture direct = fresh.pictureAt(target, glide);

  Analyser played; // frames at an uneven rate from 0 up to the target
  Picture byPlaying;
  for (double t = 0.0; t < target; t += 1.0 / 47)
    played.pictureAt(t, glide);
  byPlaying = played.pictureAt(target, glide);

  Analyser seeking; // far ahead, back, near, then the target
  for (double t : {9.0, 0.5, target - 0.1, target + 0.2})
    seeking.pictureAt(t, glide);
  const Picture bySeeking = seeking.pictureAt(target, glide);

  Analyser paused; // the target asked for again and again
  paused.pictureAt(target, glide);
  paused.pictureAt(target, glide);
  const Picture byPausing = paused.pictureAt(target, glide);

  EXPECT_EQ(byPlaying, direct);
  EXPECT_EQ(bySeeking, direct);
  EXPECT_EQ(byPausing, direct);
  // Within one analysis the picture stands still; the next analysis changes it.
  EXPECT_EQ(fresh.pictureAt(target + 0.1 / 60, glide), direct);
  EXPECT_NE(fresh.pictureAt(target + 1.0 / 60, glide), direct);
}

TEST(Spectrum, AnotherSourceIsNotServedFromTheKeptAnalyses) {
  const Generated low = tone(300.0, 0.5), high = tone(5000.0, 0.5);
  Analyser analyser;
  analyser.pictureAt(1.0, low);
  const Picture &p = analyser.pictureAt(1.0, high);
  EXPECT_EQ(spectrumAt(p, binOf(5000.0, 44100)), 255);
  EXPECT_EQ(spectrumAt(p, binOf(300.0, 44100)), 0);
}

} // namespace
