// The stepped demo of stepped_demo.h: its files, its phases read from a frame, and frames
// compared with a tolerance.
#include "stepped_demo.h"

#include "track_file.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace stepped_demo {

namespace {

// 120 BPM at 8 rows a beat makes 960 rows a minute, the 16 rows a second that writeTrack counts
// with, so the two must change together. The names "shade" and "tiles" must stay those of the
// uniforms in FRAGMENT.
std::string configuration(bool release) {
  return std::string("{\"demo\": {\"release\": ") + (release ? "true" : "false") +
         ", \"group\": \"steps\", \"name\": \"frames\"},\n"
         " \"screen\": {\"width\": " + std::to_string(WIDTH) + ", \"height\": " +
         std::to_string(HEIGHT) + "},\n"
         " \"music\": {\"file\": \"\", \"BPM\": 120},\n"
         " \"sync\": {\"host\": \"localhost\", \"RPB\": 8},\n"
         " \"shaders\": {\"vertex\": \"quad.vert\", \"fragment\": \"steps.frag\",\n"
         "               \"majorVersion\": 3, \"minorVersion\": 3},\n"
         " \"tracks\": [{\"type\": \"float1\", \"name\": {\"variable\": \"shade\", "
         "\"track\": \"shade\"}}],\n"
         " \"assets\": [{\"type\": \"texture\", \"name\": \"tiles\", \"file\": \"tiles.png\"}]}\n";
}

const char *const VERTEX = "#version 330 core\n"
                           "layout(location = 0) in vec3 corner;\n"
                           "void main() { gl_Position = vec4(corner, 1.0); }\n";

// Whole seconds only: within a second every input is the same. The marker's red is 51 times
// the phase plus one; the top-left block is grey at the level of `shade`.
const char *const FRAGMENT =
    "#version 330 core\n"
    "uniform float time;\n"
    "uniform vec2 resolution;\n"
    "uniform float shade;\n"
    "uniform sampler2D tiles;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  float phase = mod(floor(time), 4.0);\n"
    "  if (gl_FragCoord.x < 16.0 && gl_FragCoord.y < 16.0) {\n"
    "    colour = vec4((phase + 1.0) * 0.2, 0.0, 0.0, 1.0);\n"
    "    return;\n"
    "  }\n"
    "  if (gl_FragCoord.x < 16.0 && gl_FragCoord.y >= resolution.y - 16.0) {\n"
    "    colour = vec4(vec3(shade), 1.0);\n"
    "    return;\n"
    "  }\n"
    "  vec2 p = gl_FragCoord.xy / resolution;\n"
    "  vec3 wall = texture(tiles, p * (1.0 + phase) + vec2(0.25 * phase, 0.0)).rgb;\n"
    "  float ring = smoothstep(0.03, 0.0, abs(length(p - 0.5) - 0.08 * (phase + 1.0)));\n"
    "  colour = vec4(mix(wall, vec3(shade, 1.0 - shade, 0.5), 0.4) + vec3(ring), 1.0);\n"
    "}\n";

// 16 rows a second (120 BPM, 8 rows a beat); a step key at every second.
bool writeTrack(const std::string &path) {
  const float values[PHASES] = {0.1f, 0.9f, 0.4f, 0.7f};
  std::vector<test_support::TrackKey> keys;
  // Ten minutes of keys. The value depends on the second modulo PHASES, so it repeats in step with
  // the shader's phase: second 5 gets row 80 and 0.9, just as second 1 gets row 16 and 0.9.
  for (int second = 0; second < 600; ++second)
    keys.push_back({second * 16, values[second % PHASES], 0});
  return test_support::writeTrackFile(path, keys);
}

} // namespace

bool write(const test_support::TempDir &dir) {
  // Holds the error of the copy, so it tests true when the copy failed. Passing it keeps copy_file
  // from throwing. An existing "tiles.png" in the directory counts as a failure too.
  std::error_code copied;
  std::filesystem::copy_file(SHADER_SYSTEM_SOURCE_DIR "/examples/demo/pics/tiles.png",
                             dir.file("tiles.png"), copied);
  // The chain stops at the first file that fails and leaves those already written in place.
  return !copied && dir.write("configuration.json", configuration(false)) &&
         dir.write("release.json", configuration(true)) && dir.write("quad.vert", VERTEX) &&
         dir.write("steps.frag", FRAGMENT) && writeTrack(dir.file("sync_shade.track"));
}

int phaseOf(const Frame &frame) {
  // A failed read gives an empty frame, which ends here before anything is indexed.
  if (frame.size() != std::size_t(WIDTH) * HEIGHT)
    return -1;
  // The middle of the marker, row 8 from the bottom.
  const display_test::Rgb &p = frame[std::size_t(8) * WIDTH + 8];
  // The marker's red is 51, 102, 153 or 204. Adding 25 before dividing rounds to the nearest of
  // these: 150 gives 175 / 51 = 3, so phase 2.
  const int phase = (p[0] + 25) / 51 - 1;
  // Rounding alone would give almost any red a phase, so the colour must also lie within 4 of the
  // exact marker: 160 rounds to phase 2 but is 7 away from 153 and is refused. Black gives phase
  // -1 and full red gives 4, both out of range.
  if (phase < 0 || phase >= PHASES || std::abs(p[0] - 51 * (phase + 1)) > 4 || p[1] > 4 ||
      p[2] > 4)
    return -1;
  return phase;
}

int shadeOf(const Frame &frame) {
  if (frame.size() != std::size_t(WIDTH) * HEIGHT)
    return -1;
  // Row 172 and column 8 lie inside the top-left block, which starts at row 164. The block is
  // grey, so red stands for all three channels; a level of 0.4 reads as 102.
  return frame[std::size_t(HEIGHT - 8) * WIDTH + 8][0];
}

Frame read(const display_test::VirtualDisplay &display, unsigned long window) {
  // Built on the first call and kept, as it holds 57600 points. The order, x within y from the
  // bottom row up, is what makes index y * WIDTH + x valid in phaseOf, shadeOf and compare.
  static const std::vector<std::array<int, 2>> all = [] {
    std::vector<std::array<int, 2>> at;
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x)
        at.push_back({x, y});
    return at;
  }();
  return display.pixels(window, all);
}

std::map<int, Frame> capturePhases(const display_test::VirtualDisplay &display,
                                   unsigned long window, std::chrono::milliseconds deadline) {
  std::map<int, Frame> frames;
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The deadline is looked at only between rounds, so a round under way is finished. On a timeout
  // the map holds just the phases seen so far, and callers must expect fewer than PHASES entries.
  while (int(frames.size()) < PHASES && std::chrono::steady_clock::now() < end) {
    // One read is one frame; a frame read twice in a row the same is one the player has
    // finished showing, not one half drawn.
    Frame first = read(display, window);
    Frame again = read(display, window);
    const int phase = phaseOf(again);
    // Two failed reads are equal as well, both being empty; the phase of -1 keeps them out.
    // emplace leaves an existing entry alone, so the first steady frame of a phase is the one
    // returned.
    if (phase >= 0 && first == again)
      frames.emplace(phase, std::move(again));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return frames;
}

std::string compare(const Frame &expected, const Frame &seen, int tolerance) {
  // The loop below indexes both frames with one counter, so sizes must agree first. Two empty
  // frames pass and compare as equal.
  if (expected.size() != seen.size())
    return "frames of " + std::to_string(expected.size()) + " and " +
           std::to_string(seen.size()) + " pixels";
  std::size_t differing = 0, first = 0;
  int largest = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A pixel's difference is that of its worst channel, not a sum over the three.
    int d = 0;
    for (int c = 0; c < 3; ++c)
      d = std::max(d, std::abs(expected[i][c] - seen[i][c]));
    // The count goes up only for pixels beyond the tolerance, and the test on its old value
    // records the index of the first one alone. A difference equal to the tolerance still passes.
    if (d > tolerance && differing++ == 0)
      first = i;
    largest = std::max(largest, d);
  }
  if (differing == 0)
    return "";
  const auto &e = expected[first], &s = seen[first];
  // The index is turned back into a position counted from the bottom-left corner: 3210 is 3210 %
  // 320 = 10 across and 3210 / 320 = 10 up.
  return std::to_string(differing) + " of " + std::to_string(expected.size()) +
         " pixels differ by more than " + std::to_string(tolerance) + " (at most " +
         std::to_string(largest) + "); the first at (" + std::to_string(first % WIDTH) + ", " +
         std::to_string(first / WIDTH) + "): expected " + std::to_string(e[0]) + "," +
         std::to_string(e[1]) + "," + std::to_string(e[2]) + " saw " + std::to_string(s[0]) +
         "," + std::to_string(s[1]) + "," + std::to_string(s[2]);
}

} // namespace stepped_demo
