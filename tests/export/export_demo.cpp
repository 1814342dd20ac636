// The export test demo; see export_demo.h.
#include "export_demo.h"

#include "sound_files.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace export_test {

namespace {

// Writes a small demo into a temporary directory and predicts the colours it should draw. The
// shader, the track keys and the tempo in the configuration together fix the picture, and
// expectedColour restates their arithmetic on its own, so a change to one needs the matching
// change in the other.
const char *const vertexStage = R"(#version 330 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

// Dividing by 255 makes an 8-bit target store the whole numbers themselves, so the width must not
// exceed 255. Pixel centres lie at halves: at height 60 only y = 59.5 passes the top-row test.
const char *const fragmentStage = R"(#version 330 core
uniform float time;
uniform vec2 resolution;
uniform float level;
out vec4 colour;
void main() {
  float frame = mod(floor(time * 10.0 + 0.5), 256.0);
  colour = vec4(frame / 255.0, level / 255.0, resolution.x / 255.0, 1.0);
  if (gl_FragCoord.y > resolution.y - 1.0)
    colour = vec4(1.0);
}
)";

// Shifts put the lowest byte first on any host: 3 becomes 03 00 00 00.
void put32le(std::vector<unsigned char> &out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

// A track file: key count, then per key row, float value and interpolation (0 = step).
void writeLevelTrack(const std::string &path) {
  const struct {
    int row;
    float value;
  } keys[] = {{0, 40.0f}, {16, 80.0f}, {24, 120.0f}};
  std::vector<unsigned char> bytes;
  put32le(bytes, 3);
  for (const auto &key : keys) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof key.value, "32-bit float");
    std::memcpy(&bits, &key.value, sizeof bits);
    put32le(bytes, static_cast<uint32_t>(key.row));
    put32le(bytes, bits);
    // Step interpolation holds each value until the next key, which expectedColour relies on.
    bytes.push_back(0);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

} // namespace

void writeExportDemo(const TempDir &dir, int width, int height, bool withMusic) {
  dir.write("configuration.json",
            R"({
  "demo": {"release": true, "name": "export check", "group": "tests"},
  "screen": {"width": )" +
                std::to_string(width) + R"(, "height": )" + std::to_string(height) + R"(},
  "music": {"file": ")" +
                std::string(withMusic ? "tune.wav" : "") +
                R"(", "BPM": 120, "frequency": 44100},
  "sync": {"host": "localhost", "RPB": 8},
  "shaders": {"vertex": "vertex.glsl", "fragment": "fragment.glsl",
              "majorVersion": 3, "minorVersion": 3},
  "tracks": [{"type": "float1", "name": {"variable": "level", "track": "level"}}]
}
)");
  dir.write("vertex.glsl", vertexStage);
  dir.write("fragment.glsl", fragmentStage);
  writeLevelTrack(dir.file("sync_level.track"));
  if (withMusic)
    writeWav(dir.file("tune.wav"),
             chirp(static_cast<uint64_t>(soundtrackSeconds * soundtrackRate), 2, soundtrackRate), 2,
             soundtrackRate);
}

void breakFragmentShader(const TempDir &dir) {
  dir.write("fragment.glsl", "#version 330 core\nout vec4 colour;\nvoid main() { colour = 1; }\n");
}

std::array<int, 3> expectedColour(double seconds, int width) {
  const int frame = static_cast<int>(std::floor(seconds * 10.0 + 0.5)) % 256;
  // 120 beats a minute times 8 rows a beat is 16 rows a second, so 1.5 s is row 24 and gives 120.
  const double row = seconds * 16.0;
  const int level = row >= 24.0 ? 120 : row >= 16.0 ? 80 : 40;
  return {frame, level, width};
}

} // namespace export_test
