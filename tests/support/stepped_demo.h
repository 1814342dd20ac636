// A demo whose picture holds still for a second at a time and comes back every four seconds,
// so that players on different platforms, started at different moments, can be compared
// frame by frame: each phase mixes a PNG texture, a track's step keys and shapes, and marks
// its number in the bottom-left corner; the top-left corner shows the track alone. Shared by the tests of the Windows and portable builds.
#pragma once

#include "temp_dir.h"
#include "virtual_display.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace stepped_demo {

// Wine on a screen smaller than this gives a full-screen window of another size.
inline constexpr int WIDTH = 320, HEIGHT = 180, PHASES = 4;
inline constexpr const char *TITLE = "steps : frames";

using Frame = std::vector<display_test::Rgb>; // WIDTH x HEIGHT, row by row from the bottom

// Writes the demo into `dir`: "configuration.json" (authoring), "release.json", the shaders,
// the example's tiles as "tiles.png" and the track file "sync_shade.track". False when a file
// cannot be written.
bool write(const test_support::TempDir &dir);

// The phase a frame shows (0 to PHASES - 1), read from its marker, or -1.
int phaseOf(const Frame &frame);

// The whole picture of `window` as one read sees it (empty when it cannot be read).
Frame read(const display_test::VirtualDisplay &display, unsigned long window);

// The track "shade" as the frame shows it, 0 to 255 (the top-left block's grey), or -1.
int shadeOf(const Frame &frame);

// Reads the whole picture of `window` until a frame of every phase has been seen or the
// deadline has passed; the frames by phase.
std::map<int, Frame> capturePhases(const display_test::VirtualDisplay &display,
                                   unsigned long window, std::chrono::milliseconds deadline);

// "" when the frames match: no channel of a pixel differs by more than `tolerance`;
// otherwise how many differ, the largest difference and where the first one is.
std::string compare(const Frame &expected, const Frame &seen, int tolerance);

} // namespace stepped_demo
