// Render passes on real OpenGL: feedback through the double-buffered outputs, the order in
// which passes see each other, formats and sizes, `frame` and clearing, and what a pass that
// does not build does. Pixels are read from the main shader's picture, which shows the passes'
// values scaled so that each step is one whole byte.
#include "engine_fixture.h"

#include "build_log/build_log.h"

#include <cmath>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using DezuDozore::Filter;
using DezuDozore::Pass;
using DezuDozore::PassFormat;
using gl_test::FrameTest;

// The red, green and blue bytes of window pixel (x, y).
std::array<int, 3> bytes(int x, int y) {
  glFinish();
  unsigned char rgba[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0], rgba[1], rgba[2]};
}

class PassTest : public FrameTest {
protected:
  // Adds a pass reading `file` (written with `source`).
  Pass &pass(const std::string &name, const std::string &source, int width = 4, int height = 4,
             PassFormat format = PassFormat::RGBA16F) {
    write(name + ".glsl", source);
    Pass p;
    p.entry = "shaders/passes[" + std::to_string(configuration.shaders.passes.size()) + "]";
    p.name = name;
    p.fragment = path(name + ".glsl");
    p.width = width;
    p.height = height;
    p.format = format;
    configuration.shaders.passes.push_back(p);
    return configuration.shaders.passes.back();
  }
};

// A pass that adds 1/256 to what it drew the frame before.
const char *const counter = R"(#version 330 core
uniform sampler2D counter;
uniform vec2 resolution;
out vec4 colour;
void main() { colour = texture(counter, gl_FragCoord.xy / resolution) + vec4(1.0 / 256.0); }
)";

// The main shader showing a value v of `counter` as the byte v * 256.
const char *const showCounter = R"(#version 330 core
uniform sampler2D counter;
out vec4 colour;
void main() { colour = vec4(texture(counter, vec2(0.5)).r * 256.0 / 255.0, 0.0, 0.0, 1.0); }
)";

TEST_F(PassTest, AFeedbackPassReadsItsPreviousFrame) {
  pass("counter", counter);
  shaders(showCounter);
  ASSERT_TRUE(open());
  for (int k = 0; k < 12; ++k) {
    drawFrame(k / 60.0);
    ASSERT_EQ(bytes(centreX, centreY)[0], k + 1) << "frame " << k;
  }
}

TEST_F(PassTest, ClearingZeroesTheOutputsAndRestartsFrame) {
  pass("counter", R"(#version 330 core
uniform sampler2D counter;
uniform int frame;
out vec4 colour;
void main() { colour = vec4(texture(counter, vec2(0.5)).r + 1.0 / 256.0, float(frame) / 256.0, 0.0, 1.0); }
)");
  shaders(R"(#version 330 core
uniform sampler2D counter;
out vec4 colour;
void main() { colour = vec4(texture(counter, vec2(0.5)).rg * 256.0 / 255.0, 0.0, 1.0); }
)");
  ASSERT_TRUE(open());
  for (int k = 0; k < 5; ++k)
    drawFrame();
  EXPECT_EQ(bytes(centreX, centreY)[0], 5);
  EXPECT_EQ(bytes(centreX, centreY)[1], 4);
  engine.clearPasses();
  drawFrame();
  EXPECT_EQ(bytes(centreX, centreY)[0], 1);
  EXPECT_EQ(bytes(centreX, centreY)[1], 0);
  // A time before the last frame's is a jump back too.
  drawFrame(1.0);
  drawFrame(0.5);
  EXPECT_EQ(bytes(centreX, centreY)[0], 1);
}

TEST_F(PassTest, APassReadsEarlierPassesOfThisFrameAndLaterOnesOfTheFrameBefore) {
  // a: red counts frames from 1, green is b of the frame before; b: red is a of this frame.
  pass("a", R"(#version 330 core
uniform int frame;
uniform sampler2D b;
out vec4 colour;
void main() { colour = vec4(float(frame + 1) / 256.0, texture(b, vec2(0.5)).r, 0.0, 1.0); }
)");
  pass("b", R"(#version 330 core
uniform sampler2D a;
out vec4 colour;
void main() { colour = vec4(texture(a, vec2(0.5)).r, 0.0, 0.0, 1.0); }
)");
  shaders(R"(#version 330 core
uniform sampler2D a;
uniform sampler2D b;
out vec4 colour;
void main() { colour = vec4(texture(b, vec2(0.5)).r, texture(a, vec2(0.5)).g, 0.0, 1.0) * 256.0 / 255.0; }
)");
  ASSERT_TRUE(open());
  for (int k = 0; k < 6; ++k) {
    drawFrame();
    const std::array<int, 3> seen = bytes(centreX, centreY);
    EXPECT_EQ(seen[0], k + 1) << "frame " << k << ": b reads a of the same frame";
    EXPECT_EQ(seen[1], k) << "frame " << k << ": a reads b of the frame before";
  }
}

TEST_F(PassTest, FormatsKeepOrClampWhatAPassWrites) {
  const char *const two = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(2.0); }
)";
  pass("eight", two, 4, 4, PassFormat::RGBA8);
  pass("sixteen", two, 4, 4, PassFormat::RGBA16F);
  pass("full", two, 4, 4, PassFormat::RGBA32F);
  shaders(R"(#version 330 core
uniform sampler2D eight;
uniform sampler2D sixteen;
uniform sampler2D full;
out vec4 colour;
void main() {
  vec2 c = vec2(0.5);
  colour = vec4(texture(eight, c).r, texture(sixteen, c).r, texture(full, c).r, 4.0) / 4.0;
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  EXPECT_TRUE(gl_test::pixelNear(centreX, centreY, {0.25f, 0.5f, 0.5f}));
}

TEST_F(PassTest, APassSeesItsOwnSizeAsResolutionAndIResolution) {
  pass("ours", R"(#version 330 core
uniform vec2 resolution;
out vec4 colour;
void main() { colour = vec4(resolution, 0.0, 1.0); }
)",
       40, 30);
  pass("toy", "void mainImage(out vec4 c, in vec2 p) { c = vec4(iResolution, 1.0); }\n", 20, 10);
  // Without a size a pass takes the picture's.
  pass("whole", R"(#version 330 core
uniform vec2 resolution;
out vec4 colour;
void main() { colour = vec4(resolution / 10.0, 0.0, 1.0); }
)",
       0, 0);
  shaders(R"(#version 330 core
uniform sampler2D ours;
uniform sampler2D toy;
uniform sampler2D whole;
out vec4 colour;
void main() {
  vec2 c = vec2(0.5);
  vec4 v = gl_FragCoord.x < 20.0 ? texture(ours, c) : gl_FragCoord.x < 40.0 ? texture(toy, c) : texture(whole, c);
  colour = vec4(v.rgb / 255.0, 1.0);
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  EXPECT_EQ(bytes(10, centreY), (std::array<int, 3>{40, 30, 0}));
  EXPECT_EQ(bytes(30, centreY), (std::array<int, 3>{20, 10, 1}));
  EXPECT_EQ(bytes(50, centreY), (std::array<int, 3>{80, 60, 0}));
}

// Conway's game of life on a 16 x 16 torus in a `nearest` pass; frame 0 seeds a glider.
TEST_F(PassTest, AGliderMovesOneCellDiagonallyEveryFourFrames) {
  Pass &life = pass("life", R"(#version 330 core
uniform sampler2D life;
uniform int frame;
out vec4 colour;
bool alive(ivec2 c) { return texture(life, (vec2((c + 16) % 16) + 0.5) / 16.0).r > 0.5; }
void main() {
  ivec2 c = ivec2(gl_FragCoord.xy);
  if (frame == 0) {
    // Rows from the top: .X. / ..X / XXX, at cells x 4..6, y 8..10 (y up).
    bool seed = c == ivec2(5, 10) || c == ivec2(6, 9) || (c.y == 8 && c.x >= 4 && c.x <= 6);
    colour = vec4(seed ? 1.0 : 0.0);
    return;
  }
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if ((dx != 0 || dy != 0) && alive(c + ivec2(dx, dy)))
        ++n;
  bool next = n == 3 || (n == 2 && alive(c));
  colour = vec4(next ? 1.0 : 0.0);
}
)",
                    16, 16, PassFormat::RGBA8);
  life.filter = Filter::NEAREST;
  // The window shows cell (x, y) on pixels 4x..4x+3, 3y..3y+2.
  shaders(R"(#version 330 core
uniform sampler2D life;
out vec4 colour;
void main() { colour = texture(life, (floor(gl_FragCoord.xy / vec2(4.0, 3.0)) + 0.5) / 16.0); }
)");
  ASSERT_TRUE(open());
  const auto cells = [] {
    std::set<std::pair<int, int>> live;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (bytes(4 * x + 1, 3 * y + 1)[0] > 128)
          live.insert({x, y});
    return live;
  };
  drawFrame();
  const std::set<std::pair<int, int>> seed = cells();
  ASSERT_EQ(seed, (std::set<std::pair<int, int>>{{5, 10}, {6, 9}, {4, 8}, {5, 8}, {6, 8}}));
  for (int step = 1; step <= 3; ++step) {
    for (int k = 0; k < 4; ++k)
      drawFrame();
    std::set<std::pair<int, int>> moved;
    for (const auto &cell : seed)
      moved.insert({cell.first + step, cell.second - step});
    EXPECT_EQ(cells(), moved) << "after " << 4 * step << " frames";
  }
}

TEST_F(PassTest, APassThatDoesNotBuildFailsTheBuildNamingItsFileAndLine) {
  pass("fine", counter);
  // Line 7 of the Shadertoy-style file holds the error.
  pass("broken", "// one\n// two\nvoid mainImage(out vec4 c, in vec2 p) {\n  c = vec4(1.0);\n}\n"
                 "float f() {\n  return 1.0 +;\n}\n");
  shaders(showCounter);
  EXPECT_FALSE(open());
  const Pipeline failed = engine.build(engine.readSources());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure.file, path("broken.glsl"));
  const std::string located = locateLog(failed.failure.log, failed.failure.file);
  EXPECT_NE(located.find(path("broken.glsl") + ":7:"), std::string::npos) << located;
}

TEST_F(PassTest, AMainShaderInShadertoysConventionReportsItsOwnLines) {
  shaders("// one\n// two\n// three\nvoid mainImage(out vec4 c, in vec2 p) {\n"
          "  c = vec4(1.0);\n}\nfloat f() { return 1.0 +; }\n");
  EXPECT_FALSE(open());
  const Pipeline failed = engine.build(engine.readSources());
  const std::string located = locateLog(failed.failure.log, failed.failure.file);
  EXPECT_NE(located.find(path("fragment.glsl") + ":7:"), std::string::npos) << located;
}

TEST_F(PassTest, AFileBuiltAsPlainGlslThatFailsSaysSoFirst) {
  // The file's mainImage is what the author meant; a main for another tool stays in.
  shaders("void mainImage(out vec4 c, in vec2 f) { c = vec4(f / iResolution.xy, 0.5, 1.0); }\n"
          "#if 1\nvoid main() { }\n#endif\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open());
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string first = err.substr(0, err.find('\n'));
  EXPECT_EQ(first, "[ERROR]: " + path("fragment.glsl") +
                       ": built as plain GLSL, not as Shadertoy code: it defines main as well as "
                       "mainImage");
  EXPECT_NE(err.find("[ERROR]: fragment shader compile error: " + path("fragment.glsl") + "\n"),
            std::string::npos)
      << err;
  // A plain file with no sign of Shadertoy hears nothing of it.
  shaders("#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0) +; }\n");
  const Pipeline failed = engine.build(engine.readSources());
  EXPECT_EQ(failed.failure.note, "");
}

TEST_F(PassTest, CommonCodeReachesEveryShadertoyTabAndItsErrorsNameItsFile) {
  write("common.glsl", "// shared\nfloat level() { return 0.5; }\n");
  configuration.shaders.common = path("common.glsl");
  pass("half", "void mainImage(out vec4 c, in vec2 p) { c = vec4(level(), 0.0, 0.0, 1.0); }\n");
  configuration.shaders.channels = {"half", "", "", ""};
  shaders("void mainImage(out vec4 c, in vec2 p) { c = vec4(texture(iChannel0, vec2(0.5)).r, level(), 0.0, 1.0); }\n");
  ASSERT_TRUE(open());
  drawFrame();
  EXPECT_TRUE(gl_test::pixelNear(centreX, centreY, {0.5f, 0.5f, 0, 1}));

  write("common.glsl", "// shared\n\nfloat level() { return 0.5 +; }\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(engine.build(engine.readSources()).ok());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find('\n')),
            "[ERROR]: fragment shader compile error: " + path("fragment.glsl"));
  EXPECT_NE(err.find("[ERROR]: " + path("common.glsl") + ":3:"), std::string::npos) << err;
}

// The value of the uniform `name` in `program`'s published inputs (empty when not there).
std::vector<float> published(const frame_inputs::Program &program, const std::string &name) {
  for (const frame_inputs::Uniform &uniform : program.uniforms)
    if (uniform.name == name)
      return uniform.values;
  return {};
}

TEST_F(PassTest, TheFrameAsDataIsTheFrameTheEngineDraws) {
  DezuDozore::Track fade;
  fade.type = DezuDozore::FLOAT1;
  fade.track = "fade";
  fade.variable = "fade";
  configuration.tracks = {fade};
  pass("state", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5); }\n", 4, 2,
       PassFormat::RGBA32F);
  configuration.shaders.passes[0].channels = {"", "", "state", ""};
  configuration.shaders.channels = {"state", "", "", ""};
  configuration.width = 64;
  configuration.height = 48;
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  // Bytes of what the picture was given: iFrame, iTimeDelta in ms, iChannelResolution[0].
  shaders("uniform float fade;\n"
          "void mainImage(out vec4 c, in vec2 p) {\n"
          "  c = vec4(float(iFrame) / 255.0, iTimeDelta * 1000.0 / 255.0,\n"
          "           iChannelResolution[0].x / 255.0 + fade * 0.0, 1.0);\n}\n");
  ASSERT_TRUE(open());
  ASSERT_EQ(engine.sync().gateways.size(), 1u);
  engine.sync().gateways[0].valueX = 0.75;
  for (double time : {0.0, 0.02, 0.05})
    drawFrame(time);
  const frame_inputs::Frame frame = engine.frameInputs(engine.readSources(), 0.09);
  EXPECT_EQ(frame.major, 3u);
  ASSERT_EQ(frame.passes.size(), 1u);
  const frame_inputs::Program &state = frame.passes[0];
  EXPECT_EQ(state.width, 4u);
  EXPECT_EQ(state.height, 2u);
  EXPECT_EQ(state.format, GLenum(GL_RGBA32F));
  // The sources as compiled: the pass wrapped as a buffer, the picture as the picture.
  EXPECT_NE(state.fragment.find("shadertoyOutput = shadertoyColour;"), std::string::npos);
  EXPECT_NE(frame.picture.fragment.find("vec4(shadertoyColour.rgb, 1.0)"), std::string::npos);
  EXPECT_EQ(published(state, "iResolution"), (std::vector<float>{4, 2, 1}));
  EXPECT_EQ(published(state, "resolution"), (std::vector<float>{4, 2}));
  EXPECT_EQ(published(state, "iChannelResolution"),
            (std::vector<float>{0, 0, 0, 0, 0, 0, 4, 2, 1, 0, 0, 0}));
  EXPECT_EQ(published(frame.picture, "iResolution"), (std::vector<float>{64, 48, 1}));
  EXPECT_EQ(published(frame.picture, "time"), (std::vector<float>{0.09f}));
  EXPECT_EQ(published(frame.picture, "iFrame"), (std::vector<float>{3}));
  EXPECT_EQ(published(frame.picture, "fade"), (std::vector<float>{0.75f}));
  const std::vector<float> delta = published(frame.picture, "iTimeDelta");
  ASSERT_EQ(delta.size(), 1u);
  EXPECT_NEAR(delta[0], 0.04f, 1e-6f);

  // The engine's own next frame at that time draws exactly those values.
  drawFrame(0.09);
  const std::vector<float> channel = published(frame.picture, "iChannelResolution");
  ASSERT_EQ(channel.size(), 12u);
  EXPECT_EQ(bytes(centreX, centreY),
            (std::array<int, 3>{3, int(std::lround(delta[0] * 1000)), int(channel[0])}));
}

TEST_F(PassTest, ACubemapPassDrawsSixFacesThatALookupFindsByDirection) {
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  // The ray as a colour, and in alpha the frames before as counted by its own output.
  pass("cube", "void mainCubemap(out vec4 c, in vec2 fragCoord, in vec3 rayOri, in vec3 rayDir) {\n"
               "  float before = texture(iChannel0, rayDir).a;\n"
               "  c = vec4(rayDir * 0.5 + 0.5 + rayOri, before + 1.0 / 256.0);\n}\n",
       8, 8, PassFormat::RGBA32F);
  configuration.shaders.passes[0].cubemap = true;
  configuration.shaders.passes[0].channels = {"cube", "", "", ""};
  configuration.shaders.channels = {"cube", "", "", ""};
  // Nine columns of the window: the six axes, two diagonals (across a face's s, then its t),
  // and the frames counted.
  shaders(R"(void mainImage(out vec4 c, in vec2 p) {
  int i = int(p.x / 7.0);
  vec3 d = i == 0 ? vec3(1, 0, 0) : i == 1 ? vec3(-1, 0, 0) : i == 2 ? vec3(0, 1, 0)
         : i == 3 ? vec3(0, -1, 0) : i == 4 ? vec3(0, 0, 1) : i == 5 ? vec3(0, 0, -1)
         : i == 6 ? vec3(0.6, -0.8, 0.0) : vec3(0.0, 0.6, 0.8);
  vec4 seen = texture(iChannel0, d);
  c = i < 8 ? vec4(seen.rgb, 1.0) : vec4(seen.a * 256.0 / 255.0, iChannelResolution[0].xy / 16.0, 1.0);
}
)");
  ASSERT_TRUE(open());
  for (double time : {0.0, 0.1, 0.2})
    drawFrame(time);
  const float want[8][3] = {{1, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0.5f, 1, 0.5f},
                            {0.5f, 0, 0.5f}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0},
                            {0.8f, 0.1f, 0.5f}, {0.5f, 0.8f, 0.9f}};
  for (int i = 0; i < 8; ++i)
    // A face is 8 texels: the ray a lookup finds is a texel's, within about 1/16 of it.
    EXPECT_TRUE(gl_test::pixelNear(i * 7 + 3, centreY, {want[i][0], want[i][1], want[i][2], 1}, 0.07f))
        << "direction " << i;
  // Three frames counted in every face's own feedback; the size is the pass's.
  EXPECT_EQ(bytes(60, centreY), (std::array<int, 3>{3, 128, 128}));
}

TEST_F(PassTest, ACubemapPassNeedsASquareSize) {
  write("configuration.json", R"({"shaders": {"passes": [
    {"name": "a", "fragment": "a.glsl", "cubemap": true},
    {"name": "b", "fragment": "b.glsl", "cubemap": true, "size": [64, 32]},
    {"name": "c", "fragment": "c.glsl", "cubemap": true, "size": [64, 64]},
    {"name": "d", "fragment": "d.glsl", "cubemap": "yes"}]}})");
  DezuDozore::Configuration read;
  ASSERT_TRUE(read.read(path("configuration.json")));
  ASSERT_EQ(read.shaders.passes.size(), 2u);
  EXPECT_EQ(read.shaders.passes[0].name, "c");
  EXPECT_TRUE(read.shaders.passes[0].cubemap);
  EXPECT_FALSE(read.shaders.passes[1].cubemap);
  const std::string leftOut =
      "/size: a cube map pass needs a square size, such as [1024, 1024]; the pass is left out";
  EXPECT_EQ(read.problems, (std::vector<std::string>{"shaders/passes[0]" + leftOut,
                                                     "shaders/passes[1]" + leftOut,
                                                     "shaders/passes[3]/cubemap: expected true or false, got a string"}));
}

} // namespace
