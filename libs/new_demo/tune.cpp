// The new demo's soundtrack; see tune.h. Every voice is a function of the time since its note
// began, so the tune is the same on every machine and needs nothing but arithmetic. Noise comes
// from a fixed linear congruential sequence for the same reason.
#include "new_demo/tune.h"

#include <algorithm>
#include <cmath>

namespace new_demo {

namespace {

constexpr double PI = 3.14159265358979323846;

void put16(std::vector<unsigned char> &out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char> &out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void putTag(std::vector<unsigned char> &out, const char *tag) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<unsigned char>(tag[i]));
}

// One bar each: A minor, F major, C major, G major, as their root (bass) and triad (arpeggio).
struct Chord {
  double root;      // Hz
  double triad[3];  // Hz
};
const Chord CHORDS[4] = {
    {110.00, {440.00, 523.25, 659.26}},
    {87.31, {349.23, 440.00, 523.25}},
    {130.81, {523.25, 659.26, 783.99}},
    {98.00, {392.00, 493.88, 587.33}},
};

// A sawtooth softened to its first harmonics, so the bass is warm rather than buzzing.
double softSaw(double phase) {
  double sum = 0.0;
  for (int h = 1; h <= 6; ++h)
    sum += std::sin(2.0 * PI * phase * h) / h;
  return sum * 0.55;
}

} // namespace

std::vector<unsigned char> tuneWav() {
  const double beat = 60.0 / TUNE_BPM;
  const uint32_t frames = static_cast<uint32_t>(TUNE_BEATS * beat * TUNE_RATE);
  std::vector<unsigned char> wav;
  wav.reserve(44 + std::size_t(frames) * 2);
  putTag(wav, "RIFF");
  put32(wav, 36 + frames * 2);
  putTag(wav, "WAVE");
  putTag(wav, "fmt ");
  put32(wav, 16);           // the format chunk's size
  put16(wav, 1);            // integer PCM
  put16(wav, 1);            // one channel
  put32(wav, TUNE_RATE);
  put32(wav, TUNE_RATE * 2); // bytes per second
  put16(wav, 2);             // bytes per frame
  put16(wav, 16);            // bits per sample
  putTag(wav, "data");
  put32(wav, frames * 2);

  uint32_t noise = 22222;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / TUNE_RATE;
    const int beatIndex = int(t / beat);
    const double inBeat = t - beatIndex * beat;
    const Chord &chord = CHORDS[(beatIndex / 4) % 4];

    // Kick: a sine falling from 150 Hz to 50 Hz, its phase the integral of that frequency.
    const double kickPhase = 50.0 * inBeat + 100.0 / 30.0 * (1.0 - std::exp(-30.0 * inBeat));
    const double kick = std::sin(2.0 * PI * kickPhase) * std::exp(-7.0 * inBeat);

    // Bass: the chord's root on every eighth note, plucked.
    const double eighth = beat / 2.0;
    const double inEighth = std::fmod(t, eighth);
    const double bass = softSaw(chord.root * t) * std::exp(-6.0 * inEighth);

    // Hats: short noise on the off-beats.
    noise = noise * 1664525u + 1013904223u;
    const double white = double(noise >> 8) / double(1u << 24) * 2.0 - 1.0;
    const double offBeat = inBeat - beat / 2.0;
    const double hat = offBeat >= 0.0 ? white * std::exp(-60.0 * offBeat) : 0.0;

    // Arpeggio: the triad up and down in sixteenths.
    const double sixteenth = beat / 4.0;
    const int step = int(t / sixteenth);
    const int order[4] = {0, 1, 2, 1};
    const double inStep = t - step * sixteenth;
    const double arp =
        std::sin(2.0 * PI * chord.triad[order[step % 4]] * t) * std::exp(-9.0 * inStep);

    // Fades of 5 ms at both ends, so the sound starts and ends without a click.
    const double fade = std::min(1.0, std::min(t, double(frames - 1 - i) / TUNE_RATE) / 0.005);
    const double mix = std::tanh(0.8 * kick + 0.35 * bass + 0.12 * hat + 0.15 * arp) * fade;
    const long sample = std::lround(mix * 30000.0);
    put16(wav, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(sample))));
  }
  return wav;
}

} // namespace new_demo
