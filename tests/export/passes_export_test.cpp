// Feedback passes in exports: the frames before `--from` are drawn (not encoded), so an export
// from any frame's time holds byte for byte the frames a full export holds there. The test
// demo's pass sums a value of each frame's time, so a frame left out or drawn at another time
// before `--from` changes every frame after it.
#include "player_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const char *const configuration = R"({
  "demo": {"release": true},
  "screen": {"width": 32, "height": 16},
  "music": {"file": ""},
  "shaders": {"vertex": "quad.vert", "fragment": "image.glsl", "majorVersion": 3, "minorVersion": 3,
    "passes": [{"name": "sum", "fragment": "sum.glsl", "size": [4, 4], "format": "rgba32f"}]}
})";

const char *const sum = R"(#version 330 core
uniform sampler2D sum;
uniform float time;
uniform int frame;
out vec4 colour;
void main() {
  vec4 last = texture(sum, vec2(0.5));
  colour = vec4(last.r + fract(time * 0.731) * 0.1, float(frame), 0.0, 1.0);
}
)";

// Red: the sum's fraction; green: frames since the outputs were cleared; blue: iTimeDelta.
const char *const image = R"(uniform sampler2D sum;
void mainImage(out vec4 c, in vec2 p) {
  vec4 s = texture(sum, vec2(0.5));
  c = vec4(fract(s.r), s.g / 255.0, iTimeDelta * 10.0, 1.0);
}
)";

std::string frameFile(const std::string &dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%06d.png", index);
  return dir + name;
}

TEST(PassesExport, AnExportFromAnyFrameHoldsTheFullExportsFramesByteForByte) {
  player_test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(dir.write("configuration.json", configuration));
  ASSERT_TRUE(dir.write("quad.vert", player_test::QUAD_VERTEX_SHADER));
  ASSERT_TRUE(dir.write("sum.glsl", sum));
  ASSERT_TRUE(dir.write("image.glsl", image));
  const auto exportFrames = [&](const std::string &out, const char *from) {
    player_test::Options options;
    options.executable = SHADER_SYSTEM_EXPORT_EXECUTABLE;
    options.args = {"--frames", out, "--fps", "10", "--from", from, "--to", "2"};
    options.withoutDisplay = true;
    options.deadline = std::chrono::seconds(120);
    const player_test::PlayerRun run = player_test::runPlayer(dir, options);
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.err;
  };
  exportFrames("full", "0");
  exportFrames("part", "1.3");
  exportFrames("late", "1.9");
  const std::string first = player_test::readFile(dir.file(frameFile("full", 0)));
  ASSERT_FALSE(first.empty());
  for (int i = 0; i < 7; ++i) {
    const std::string full = player_test::readFile(dir.file(frameFile("full", 13 + i)));
    ASSERT_FALSE(full.empty()) << "full export frame " << 13 + i;
    EXPECT_TRUE(full == player_test::readFile(dir.file(frameFile("part", i))))
        << "frame " << 13 + i << " of the full export differs from frame " << i << " from 1.3 s";
  }
  EXPECT_TRUE(player_test::readFile(dir.file(frameFile("full", 19))) ==
              player_test::readFile(dir.file(frameFile("late", 0))));
  // The frames differ from each other, so equal files say something.
  EXPECT_FALSE(first == player_test::readFile(dir.file(frameFile("full", 13))));
}

} // namespace
