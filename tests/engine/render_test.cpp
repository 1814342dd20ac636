// The shader interface seen from a shader on real OpenGL: "time", the configured
// "resolution", the sync-driven variables by kind, and the texture samplers with their
// units, colours, alpha and orientation. Probes read pixels with a tolerance.
#include "engine_fixture.h"

#include <lodepng.h>

#include <vector>

namespace {

using DezuDozore::Asset;
using DezuDozore::Cosmonaut;
using gl_test::FrameTest;
using gl_test::pixelNear;

// y and z stay 0 for the kinds that carry fewer than three values, so a FLOAT1 gateway needs just
// its x.
Cosmonaut::Gateway gateway(int type, const char *variable, double x, double y = 0.0,
                           double z = 0.0) {
  Cosmonaut::Gateway g;
  g.type = type;
  g.variable = variable;
  g.valueX = x;
  g.valueY = y;
  g.valueZ = z;
  return g;
}

Asset texture(const std::string &file, const char *name) {
  Asset asset;
  asset.type = DezuDozore::TEXTURE;
  asset.file = file;
  asset.name = name;
  return asset;
}

// A PNG of one colour, in the given colour type and bit depth (16-bit samples big-endian).
void writeSolidPng(const std::string &file, LodePNGColorType type, unsigned depth,
                   const std::vector<unsigned char> &pixel, unsigned width = 2,
                   unsigned height = 2) {
  // pixel holds the raw bytes of one whole pixel: 3 bytes of 8-bit RGB give 12 for the default 2 x
  // 2 image, 6 bytes of 16-bit RGB give 24.
  std::vector<unsigned char> image;
  for (unsigned i = 0; i < width * height; ++i)
    image.insert(image.end(), pixel.begin(), pixel.end());
  ASSERT_EQ(lodepng::encode(file, image, width, height, type, depth), 0u);
}

// Two probes cover six distinct values: left of x = 32 fade lands in red and pan in green and
// blue, right of it tint fills all three, so a swapped component changes a probed colour.
TEST_F(FrameTest, EachGatewayKindReachesItsUniform) {
  const std::vector<Cosmonaut::Gateway> gateways = {
      gateway(DezuDozore::FLOAT1, "fade", 0.1), gateway(DezuDozore::FLOAT2, "pan", 0.2, 0.3),
      gateway(DezuDozore::FLOAT3, "tint", 0.4, 0.5, 0.6)};
  shaders(R"(#version 330 core
uniform float fade;
uniform vec2 pan;
uniform vec3 tint;
out vec4 colour;
void main() {
  colour = gl_FragCoord.x < 32.0 ? vec4(fade, pan, 1.0) : vec4(tint, 1.0);
}
)");
  ASSERT_TRUE(open());
  // Gateways with values of the test's own, bound by the next build.
  engine.sync().gateways = gateways;
  ASSERT_TRUE(rebuild());
  drawFrame();
  EXPECT_TRUE(pixelNear(10, centreY, {0.1f, 0.2f, 0.3f}));
  EXPECT_TRUE(pixelNear(50, centreY, {0.4f, 0.5f, 0.6f}));
}

// fade is set to 0.2 and then 0.7, and red must show the second. GLSL uniforms are 0 after
// linking, so green and blue stay 0 unless a gateway of an unknown kind writes its 0.9.
TEST_F(FrameTest, LaterGatewayOnOneVariableWinsAndUnknownKindsAreIgnored) {
  const std::vector<Cosmonaut::Gateway> gateways = {
      gateway(DezuDozore::FLOAT1, "fade", 0.2), gateway(DezuDozore::UNKNOWN_KIND, "ghost", 0.9),
      gateway(DezuDozore::FLOAT1, "fade", 0.7), gateway(7, "spectre", 0.9)};
  shaders(R"(#version 330 core
uniform float fade;
uniform float ghost;
uniform float spectre;
out vec4 colour;
void main() { colour = vec4(fade, ghost, spectre, 1.0); }
)");
  ASSERT_TRUE(open());
  engine.sync().gateways = gateways;
  ASSERT_TRUE(rebuild());
  // Entries 0 and 2 belong to the two fade gateways and must hold the same location. The red probe
  // below shows that this location is a live one, which equality alone would not.
  EXPECT_EQ(engine.pipeline().variables[0], engine.pipeline().variables[2]);
  drawFrame();
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.7f, 0.0f, 0.0f}));
}

TEST_F(FrameTest, TexturesTakeConsecutiveUnitsWhenAFileInTheMiddleIsMissing) {
  writeSolidPng(path("a.png"), LCT_RGB, 8, {200, 10, 10});
  writeSolidPng(path("c.png"), LCT_RGB, 8, {10, 10, 150});
  // b.png is never written. The channels read from a and c hold 200 and 150 in the right image but
  // 10 in the other, so swapped units would show.
  configuration.assets = {texture(path("a.png"), "a"), texture(path("b.png"), "b"),
                        texture(path("c.png"), "c")};
  shaders(R"(#version 330 core
uniform sampler2D a;
uniform sampler2D b;
uniform sampler2D c;
out vec4 colour;
void main() {
  vec2 at = vec2(0.5);
  colour = vec4(texture(a, at).r, texture(b, at).r, texture(c, at).b, 1.0);
}
)");
  ASSERT_TRUE(open());
  ASSERT_EQ(engine.images().size(), 2u);
  drawFrame();
  // "b" was never set, so it samples unit 0, which holds "a".
  EXPECT_TRUE(pixelNear(centreX, centreY, {200 / 255.0f, 200 / 255.0f, 150 / 255.0f}));
  const GLuint program = engine.pipeline().program();
  glUseProgram(program);
  GLint unitA = -1, unitC = -1;
  glGetUniformiv(program, glGetUniformLocation(program, "a"), &unitA);
  glGetUniformiv(program, glGetUniformLocation(program, "c"), &unitC);
  glUseProgram(0);
  EXPECT_EQ(unitA, 0);
  // c is the third asset but the second image loaded: units follow the loaded images, not the
  // asset list, so the gap uses up no unit.
  EXPECT_EQ(unitC, 1);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // The unit selected last stays active after the frame, here the one of c.
  EXPECT_EQ(active, GL_TEXTURE1);
}

TEST_F(FrameTest, SixteenBitImagesArriveAsEightBitAndAlphaReadsOne) {
  // 16-bit RGB: the high byte of each sample survives.
  writeSolidPng(path("deep.png"), LCT_RGB, 16, {0xC0, 0x11, 0x40, 0x22, 0x20, 0x33});
  // 8-bit RGBA, fully transparent: the upload drops alpha.
  writeSolidPng(path("clear.png"), LCT_RGBA, 8, {50, 100, 150, 0});
  configuration.assets = {texture(path("deep.png"), "deep"), texture(path("clear.png"), "clear")};
  shaders(R"(#version 330 core
uniform sampler2D deep;
uniform sampler2D clear;
out vec4 colour;
void main() {
  vec2 at = vec2(0.5);
  colour = gl_FragCoord.x < 32.0 ? vec4(texture(deep, at).rgb, 1.0)
                                 : vec4(texture(clear, at).a, texture(clear, at).g, 0.0, 1.0);
}
)");
  ASSERT_TRUE(open());
  ASSERT_EQ(engine.images().size(), 2u);
  drawFrame();
  // 0xC011 becomes 0xC0, which is 192 / 255 or about 0.753; the low bytes 0x11, 0x22 and 0x33 are
  // dropped.
  EXPECT_TRUE(pixelNear(10, centreY, {0xC0 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f}));
  // The file's alpha is 0, yet the sampler returns 1. Green at 100 / 255 shows that the colour
  // survives under full transparency.
  EXPECT_TRUE(pixelNear(50, centreY, {1.0f, 100 / 255.0f, 0.0f}));
}

TEST_F(FrameTest, TheImagesTopRowIsAtTZero) {
  // One column, two rows: red on top, blue below.
  const std::vector<unsigned char> image = {255, 0, 0, 0, 0, 255};
  ASSERT_EQ(lodepng::encode(path("column.png"), image, 1, 2, LCT_RGB, 8), 0u);
  configuration.assets = {texture(path("column.png"), "column")};
  // With two rows the texel centres lie at t = (0 + 0.5) / 2 = 0.25 and (1 + 0.5) / 2 = 0.75, so
  // each half of the frame reads one pure row even under linear filtering.
  shaders(R"(#version 330 core
uniform sampler2D column;
out vec4 colour;
void main() {
  float t = gl_FragCoord.x < 32.0 ? 0.25 : 0.75;
  colour = vec4(texture(column, vec2(0.5, t)).rgb, 1.0);
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  EXPECT_TRUE(pixelNear(10, centreY, {1.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(pixelNear(50, centreY, {0.0f, 0.0f, 1.0f}));
}

TEST_F(FrameTest, TexturesStayAsDecodedAtStartUpAcrossReloads) {
  writeSolidPng(path("tex.png"), LCT_RGB, 8, {0, 255, 0});
  configuration.assets = {texture(path("tex.png"), "tex")};
  const char *const show = R"(#version 330 core
uniform sampler2D tex;
out vec4 colour;
void main() { colour = vec4(texture(tex, vec2(0.5)).rgb, 1.0); }
)";
  shaders(show);
  ASSERT_TRUE(open());
  // Overwritten between opening and rebuilding, with the complement of the first colour: a rebuild
  // that read the file again would flip all three channels.
  writeSolidPng(path("tex.png"), LCT_RGB, 8, {255, 0, 255});
  ASSERT_TRUE(rebuild());
  drawFrame();
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.0f, 1.0f, 0.0f}));
}

} // namespace
