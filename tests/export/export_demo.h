// A demo made for checking exports: its picture spells out what the exporter fed it. Red is
// the frame number at 10 per second (round(time x 10) mod 256), green the track "level"
// (40 from row 0, 80 from row 16 = 1 s, 120 from row 24 = 1.5 s, at 16 rows a second), blue
// `resolution.x`, and the picture's top row is white, so a picture upside down shows.
// The soundtrack is a 3-second stereo chirp at 44.1 kHz.
#pragma once

#include "temp_dir.h"

#include <array>
#include <cstdint>
#include <string>

namespace export_test {

constexpr double soundtrackSeconds = 3.0;
constexpr uint32_t soundtrackRate = 44100;

// Writes configuration.json (release mode, `width` x `height`), the shaders, the track file
// and tune.wav into `dir`. With `withMusic` false the configuration names no soundtrack.
void writeExportDemo(const TempDir &dir, int width = 80, int height = 60, bool withMusic = true);

// The fragment stage that does not compile, for the bad-input cases.
void breakFragmentShader(const TempDir &dir);

// What the demo draws at `seconds` below its top row, as R, G, B.
std::array<int, 3> expectedColour(double seconds, int width);

} // namespace export_test
