// The new demo's soundtrack, synthesised here rather than shipped or made by an outside tool:
// four bars at 120 beats per minute (8 s) of kick, bass, off-beat hats and an arpeggio, as a
// 16-bit mono WAV file's bytes. The same bytes every time.
#pragma once

#include <cstdint>
#include <vector>

namespace new_demo {

constexpr uint32_t TUNE_RATE = 44100;  // frames per second
constexpr double TUNE_BPM = 120.0;
constexpr int TUNE_BEATS = 16;         // four bars of four beats: 8 s

// The whole WAV file: a RIFF header whose fields are written little-endian, then the samples.
std::vector<unsigned char> tuneWav();

} // namespace new_demo
