// Shadertoy channels on real OpenGL: an image bound as a channel is sampled as Shadertoy
// samples images (bottom row at v = 0, alpha kept) while the same image by name keeps the
// player's orientation; an asset's own `vflip` applies wherever it is used; a pass and the
// soundtrack as channels; empty channels black with resolution 0; a replaced image shows in
// each of its uses.
#include "engine_fixture.h"

#include <lodepng.h>

#include <optional>
#include <vector>

namespace {

using gl_test::FrameTest;
using gl_test::pixelNear;

// Each test fills `configuration`, writes its shader with `shaders()`, then opens the engine,
// draws and reads pixels along one row of the window. A test that changes the configuration after
// an open closes the engine and opens it again, so that the change is read.
class ChannelTest : public FrameTest {
protected:
  // A 2 x 2 image: the top row red (alpha 0.5), the bottom row blue (alpha 1).
  void image(const char *name, std::optional<bool> vflip = std::nullopt) {
    // lodepng takes RGBA bytes with the top row first, so the first eight bytes are the red row.
    // Its alpha of 128 reads back as 128 / 255 = 0.502, not exactly 0.5.
    const std::vector<unsigned char> pixels = {255, 0, 0, 128, 255, 0, 0, 128,
                                               0, 0, 255, 255, 0, 0, 255, 255};
    // A failed ASSERT leaves only this helper: the asset is then not added, while the calling test
    // runs on.
    ASSERT_EQ(lodepng::encode(path("rows.png"), pixels, 2, 2), 0u);
    DezuDozore::Asset asset;
    asset.type = DezuDozore::TEXTURE;
    asset.name = name;
    asset.file = path("rows.png");
    // Left unset, the orientation follows the use: bottom row first as a channel, top row first by
    // name. A set value overrides both, so the tests of the defaults must pass nothing here.
    asset.sampling.vflip = vflip;
    configuration.assets.push_back(asset);
  }
};

// Alpha is 1 although the red row is stored with 128, because the finished picture has alpha one
// whatever its shader writes. Tests that care about a texture's alpha therefore copy it into the
// colour.
const gl_test::Colour red = {1, 0, 0, 1};
const gl_test::Colour blue = {0, 0, 1, 1};

TEST_F(ChannelTest, AnImageAsAChannelHasItsBottomRowAtVZeroAndKeepsItsAlpha) {
  image("rows");
  configuration.shaders.channels = {"rows", "", "", ""};
  // By window pixel (the window is 64 wide): the lower half of the image, the alpha of its
  // upper half, iChannelResolution.
  shaders(R"(uniform sampler2D rows;
void mainImage(out vec4 c, in vec2 p) {
  if (p.x < 20.0) c = texture(iChannel0, vec2(0.5, 0.25));
  else if (p.x < 40.0) c = vec4(texture(iChannel0, vec2(0.5, 0.75)).a);
  else c = vec4(iChannelResolution[0] / 4.0, 1.0);
}
)");
  // The shader splits the window at x = 20 and x = 40, and the pixels read below, 10, 30 and 50,
  // lie well inside the three bands. Moving a split means moving its pixel too.
  ASSERT_TRUE(open());
  drawFrame();
  EXPECT_TRUE(pixelNear(10, centreY, blue));
  // The wider tolerance leaves room for 128 / 255 not being 0.5. An image whose alpha had been
  // dropped would give 1 here.
  EXPECT_TRUE(pixelNear(30, centreY, {0.5f, 0.5f, 0.5f, 1}, 3.0f / 255));
  // The resolution of a 2 x 2 image is (2, 2, 1), and divided by 4 that is (0.5, 0.5, 0.25). The
  // third component is 1, not 0, for a channel that holds an image.
  EXPECT_TRUE(pixelNear(50, centreY, {0.5f, 0.5f, 0.25f, 1}));
}

TEST_F(ChannelTest, ByNameTheSameImageKeepsItsTopRowAtTZeroAndOpaqueRgb) {
  image("rows");
  configuration.shaders.channels = {"rows", "", "", ""};
  shaders(R"(#version 330 core
uniform sampler2D rows;
out vec4 colour;
void main() {
  colour = gl_FragCoord.x < 32.0 ? texture(rows, vec2(0.5, 0.25)) : vec4(texture(rows, vec2(0.5, 0.25)).a);
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  // t = 0.25 is the middle of the first of two rows. The same coordinate through iChannel0 gives
  // blue, so red shows that the channel's flip has not leaked into the named texture.
  EXPECT_TRUE(pixelNear(10, centreY, red));
  // The row sampled is the one stored with alpha 128, so white means that the named texture reads
  // as opaque. The channel made from the same file gives 0.5.
  EXPECT_TRUE(pixelNear(50, centreY, {1, 1, 1, 1}));
}

TEST_F(ChannelTest, AnAssetsOwnVflipAppliesWhereverItIsUsed) {
  image("rows", false);
  configuration.shaders.channels = {"rows", "", "", ""};
  shaders(R"(uniform sampler2D rows;
void mainImage(out vec4 c, in vec2 p) {
  c = p.x < 32.0 ? texture(iChannel0, vec2(0.5, 0.25)) : texture(rows, vec2(0.5, 0.75));
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  // Unflipped as a channel: v = 0.25 is the top row; flipped by name: t = 0.75 is the top row.
  EXPECT_TRUE(pixelNear(10, centreY, red));
  // The flag is tried in both states, each where it goes against the default: false for the
  // channel, true for the name. Under the defaults both samples would hit the bottom row and be
  // blue.
  configuration.assets.back().sampling.vflip = true;
  engine.close();
  ASSERT_TRUE(open());
  drawFrame();
  EXPECT_TRUE(pixelNear(50, centreY, red));
}

// A reloaded image replaces its pixels in every texture made of it: the picture shows the new
// image as a channel and by name, each kept in its own orientation, alpha and size.
TEST_F(ChannelTest, AReplacedImageShowsAsAChannelAndByName) {
  image("rows");
  configuration.shaders.channels = {"rows", "", "", ""};
  shaders(R"(uniform sampler2D rows;
void mainImage(out vec4 c, in vec2 p) {
  if (p.x < 16.0) c = texture(iChannel0, vec2(0.5, 0.25));
  else if (p.x < 32.0) c = vec4(texture(iChannel0, vec2(0.5, 0.75)).a);
  else if (p.x < 48.0) c = vec4(iChannelResolution[0] / 8.0, 1.0);
  else c = texture(rows, vec2(0.5, 0.25));
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  // Checking the old picture first proves that both uses were drawn before the swap, so the later
  // colours can only come from the replacement.
  ASSERT_TRUE(pixelNear(8, centreY, blue));
  ASSERT_TRUE(pixelNear(56, centreY, red));
  // 4 x 2: the top row green (alpha 0.25), the bottom row yellow.
  DezuDozore::Textures::Texture saved;
  // The replacement is wider than the 2 x 2 original, so new pixels alone are not enough: the
  // texture's size and iChannelResolution must follow too.
  saved.width = 4;
  saved.height = 2;
  // Rows go in top first, four RGBA texels each, for 4 * 2 * 4 = 32 bytes in all.
  for (int i = 0; i < 4; ++i)
    saved.pixels.insert(saved.pixels.end(), {0, 255, 0, 64});
  for (int i = 0; i < 4; ++i)
    saved.pixels.insert(saved.pixels.end(), {255, 255, 0, 255});
  // Index 0 is the only asset configured. The engine stays open, so the next frame has to pick up
  // the change without a new `open()`.
  ASSERT_TRUE(engine.replaceImage(0, saved));
  drawFrame();
  EXPECT_TRUE(pixelNear(8, centreY, {1, 1, 0, 1})) << "the channel: bottom row at v = 0";
  EXPECT_TRUE(pixelNear(24, centreY, {0.25f, 0.25f, 0.25f, 1}, 3.0f / 255)) << "its alpha kept";
  // (4, 2, 1) / 8 = (0.5, 0.25, 0.125). The old size would give 0.25 for red.
  EXPECT_TRUE(pixelNear(40, centreY, {0.5f, 0.25f, 0.125f, 1})) << "its new size";
  EXPECT_TRUE(pixelNear(56, centreY, {0, 1, 0, 1})) << "by name: top row at t = 0";
}

TEST_F(ChannelTest, PassesAndTheSoundtrackAsChannelsAndEmptyOnesBlack) {
  DezuDozore::Pass pass;
  pass.entry = "shaders/passes[0]";
  pass.name = "buffer";
  pass.fragment = path("buffer.glsl");
  pass.width = 8;
  pass.height = 4;
  write("buffer.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.25, 0.5, 0.75, 1.0); }\n");
  configuration.shaders.passes.push_back(pass);
  // Channels are found by name: "buffer" is the pass added above, "spectrum" the soundtrack. The
  // empty entries keep their places, so "buffer" stays iChannel1.
  configuration.shaders.channels = {"", "buffer", "spectrum", ""};
  shaders(R"(void mainImage(out vec4 c, in vec2 p) {
  if (p.x < 16.0) c = texture(iChannel0, vec2(0.5)) + vec4(iChannelResolution[0], 0.0);
  else if (p.x < 32.0) c = texture(iChannel1, vec2(0.5));
  else if (p.x < 48.0) c = vec4(iChannelResolution[1] / 8.0, 1.0);
  // Silence: the waveform row is 0.5 everywhere.
  else c = vec4(texture(iChannel2, vec2(0.5, 0.75)).r, iChannelResolution[2].xy / 512.0, 1.0);
}
)");
  ASSERT_TRUE(open());
  engine.advanceTo(0.0);
  drawFrame();
  // The shader adds the resolution to the sample, so one black pixel proves both that the empty
  // channel is black and that its size is zero.
  EXPECT_TRUE(pixelNear(8, centreY, {0, 0, 0, 1}));
  EXPECT_TRUE(pixelNear(24, centreY, {0.25f, 0.5f, 0.75f, 1}));
  // The pass is 8 x 4, so its resolution (8, 4, 1) / 8 gives (1, 0.5, 0.125): the pass's own size,
  // not the window's.
  EXPECT_TRUE(pixelNear(40, centreY, {1, 0.5f, 0.125f, 1}));
  // The soundtrack's texture is 512 wide and 2 high. v = 0.75 is the middle of its second row, the
  // waveform.
  EXPECT_TRUE(pixelNear(56, centreY, {0.5f, 1, 2.0f / 512, 1}));
}

TEST_F(ChannelTest, AnImageNamedLikeAChannelReachesAShaderWithItsOwnMain) {
  // A shader of its own declares iChannel0 and names no channels: the image of that name is
  // what it samples (by name: top row at t = 0), with or without channels configured.
  image("iChannel0");
  shaders(R"(#version 330 core
uniform sampler2D iChannel0;
out vec4 colour;
void main() { colour = texture(iChannel0, vec2(0.5, 0.25)); }
)");
  for (const DezuDozore::Channels &channels :
       {DezuDozore::Channels{"", "", "", ""}, DezuDozore::Channels{"iChannel0", "", "", ""}}) {
    SCOPED_TRACE(channels[0].empty() ? "no channels" : "the image as channel 0 too");
    // Closing first lets the second round open with its own channels; otherwise it would draw on
    // an engine set up for the first.
    engine.close();
    configuration.shaders.channels = channels;
    ASSERT_TRUE(open());
    drawFrame();
    // With a channel's orientation t = 0.25 would be the blue row, so red in the second round too
    // shows that the shader still gets the named image, not the channel made from it.
    EXPECT_TRUE(pixelNear(centreX, centreY, red));
  }
}

TEST_F(ChannelTest, ABufferPassKeepsItsAlphaAndThePictureShowsAlphaOne) {
  DezuDozore::Pass pass;
  pass.entry = "shaders/passes[0]";
  pass.name = "state";
  pass.fragment = path("state.glsl");
  pass.width = 4;
  pass.height = 4;
  // Eight bits hold 0.25 as 64 / 255 = 0.251, which the tolerance on the red value below allows
  // for.
  pass.format = DezuDozore::PassFormat::RGBA8;
  write("state.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 0.0, 0.0, 0.25); }\n");
  configuration.shaders.passes.push_back(pass);
  configuration.shaders.channels = {"state", "", "", ""};
  // The picture shows the buffer's alpha as red and writes alpha 0.5 itself.
  shaders("void mainImage(out vec4 c, in vec2 p) { c = vec4(texture(iChannel0, vec2(0.5)).a, 0.0, 0.0, 0.5); }\n");
  ASSERT_TRUE(open());
  // The picture goes into an RGBA8 texture, which is sure to store alpha, so the value read back
  // is the one drawn and not a property of the window.
  GLuint picture = 0, framebuffer = 0;
  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
  glViewport(0, 0, 8, 8);
  engine.draw(0.0, 8, 8);
  // Drawing also renders the buffer pass, so the framebuffer is bound again before reading; the
  // pixel then comes from this texture whatever binding `draw` leaves behind.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  const gl_test::Colour seen = gl_test::readPixel(4, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &picture);
  EXPECT_NEAR(seen[0], 0.25f, 1.5f / 255);
  // The shader wrote 0.5, so a 1 here is the engine's doing. The buffer's 0.25 came through
  // unchanged in red, so the rule holds for the picture and not for passes.
  EXPECT_NEAR(seen[3], 1.0f, 0.5f / 255);
}

TEST_F(ChannelTest, TheKeyboardChannelShowsKeysHeldPressedAndToggled) {
  // `texelFetch` needs GLSL 1.30 or later, so this test asks for OpenGL 3.3.
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  configuration.shaders.channels = {"", "keyboard", "", ""};
  // Key 65 ("A") in red, green, blue: held, pressed this frame, toggled; then the size.
  shaders(R"(void mainImage(out vec4 c, in vec2 p) {
  if (p.x < 32.0)
    c = vec4(texelFetch(iChannel1, ivec2(65, 0), 0).x, texelFetch(iChannel1, ivec2(65, 1), 0).x,
             texture(iChannel1, vec2(65.5 / 256.0, 2.5 / 3.0)).x, 1.0);
  else
    c = vec4(iChannelResolution[1].xy / vec2(256.0, 4.0), texelFetch(iChannel1, ivec2(66, 0), 0).x, 1.0);
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  EXPECT_TRUE(pixelNear(10, centreY, {0, 0, 0, 1})) << "every key up";
  // The keyboard is 256 x 3 texels, one column a key and one row a state: 256 / 256 = 1 and 3 / 4
  // = 0.75. Blue is key 66, which stays up.
  EXPECT_TRUE(pixelNear(50, centreY, {1, 0.75f, 0, 1}));
  engine.keyboard().press(65);
  drawFrame(0.1);
  EXPECT_TRUE(pixelNear(10, centreY, {1, 1, 1, 1}));
  drawFrame(0.2);
  // No key event came between the two frames: held and toggled stay, while the pressed row is
  // cleared once a frame has shown it.
  EXPECT_TRUE(pixelNear(10, centreY, {1, 0, 1, 1})) << "pressed only in its first frame";
  engine.keyboard().release(65);
  engine.keyboard().press(65);
  drawFrame(0.3);
  // Release and press fall between two frames, yet the press still counts as new. Only presses
  // flip the toggle: on at the first, off at the second, untouched by the release.
  EXPECT_TRUE(pixelNear(10, centreY, {1, 1, 0, 1})) << "the second press toggles back";
}

// A volume file of `width` x `height` x `depth` single-byte texels.
std::string volumeFile(uint32_t width, uint32_t height, uint32_t depth,
                       const std::vector<unsigned char> &texels) {
  // The length of 4 takes in the literal's closing NUL, so the file starts with four bytes.
  std::string bytes = std::string("BIN", 4);
  // Each side is written as 32 bits, lowest byte first, whatever the machine's byte order: 2
  // becomes 02 00 00 00.
  for (uint32_t side : {width, height, depth})
    for (int b = 0; b < 4; ++b)
      bytes += char((side >> (8 * b)) & 0xff);
  // The explicit length keeps the three zero bytes, where a plain literal would end after the
  // first byte. The header is then 4 + 12 + 4 = 20 bytes long.
  bytes += std::string("\x01\x00\x00\x00", 4);
  // The number of texels is not checked against the sides, which lets a test build a file that is
  // too short.
  bytes.append(texels.begin(), texels.end());
  return bytes;
}

TEST_F(ChannelTest, AVolumeIsASampler3DWithItsTexelsInPlace) {
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  // 2 x 2 x 2 texels: x fastest, then y, then z.
  write("noise.bin", volumeFile(2, 2, 2, {0, 51, 102, 153, 204, 255, 17, 34}));
  DezuDozore::Asset volume;
  volume.type = DezuDozore::VOLUME;
  volume.name = "noise";
  volume.file = path("noise.bin");
  configuration.assets.push_back(volume);
  configuration.shaders.channels = {"", "", "noise", ""};
  shaders(R"(void mainImage(out vec4 c, in vec2 p) {
  if (p.x < 20.0) c = vec4(texelFetch(iChannel2, ivec3(1, 0, 0), 0).r, texelFetch(iChannel2, ivec3(0, 1, 0), 0).r,
                           texelFetch(iChannel2, ivec3(1, 0, 1), 0).r, 1.0);
  else if (p.x < 40.0) c = vec4(texture(iChannel2, vec3(0.25, 0.75, 0.75)).r, 0.0, 0.0, 1.0);
  else c = vec4(iChannelResolution[2] / 4.0, 1.0);
}
)");
  ASSERT_TRUE(open());
  drawFrame();
  // Texel (x, y, z) is byte x + 2y + 4z: (1, 0, 0) is byte 1, 51 / 255 = 0.2; (0, 1, 0) is byte 2,
  // 102 / 255 = 0.4; (1, 0, 1) is byte 5, 255.
  EXPECT_TRUE(pixelNear(10, centreY, {0.2f, 0.4f, 1.0f, 1}));
  // The coordinates are the centre of texel (0, 1, 1), byte 0 + 2 + 4 = 6, which holds 17. Unlike
  // an image channel, a volume is not flipped.
  EXPECT_TRUE(pixelNear(30, centreY, {17.0f / 255, 0, 0, 1}));
  EXPECT_TRUE(pixelNear(50, centreY, {0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(ChannelTest, AVolumeThatCannotBeReadIsReportedAndItsChannelIsBlack) {
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  write("short.bin", volumeFile(2, 2, 2, {1, 2, 3}));
  DezuDozore::Asset volume;
  volume.type = DezuDozore::VOLUME;
  volume.name = "noise";
  volume.file = path("short.bin");
  configuration.assets.push_back(volume);
  configuration.shaders.channels = {"noise", "", "", ""};
  // The added 0.25 tells a black channel from a picture that was not drawn at all. Sampling with a
  // vec3 also means that the channel must keep its 3D sampler type although the volume failed to
  // load.
  shaders("void mainImage(out vec4 c, in vec2 p) { c = vec4(texture(iChannel0, vec3(0.5)).r + 0.25, "
          "iChannelResolution[0].x, 0.0, 1.0); }\n");
  testing::internal::CaptureStderr();
  // A volume that cannot be read is no reason to fail the open: the error goes to stderr, and so
  // the capture has to start before this call.
  ASSERT_TRUE(open());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ERROR]: volume noise: " + path("short.bin") +
                     ": a volume of 2 x 2 x 2 texels needs 8 bytes after its header, the file has 3"),
            std::string::npos)
      << err;
  drawFrame();
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0, 0, 1}));
}

// A `side` x `side` PNG of one colour.
void solidPng(const std::string &file, unsigned side, std::array<unsigned char, 3> rgb) {
  std::vector<unsigned char> pixels;
  for (unsigned i = 0; i < side * side; ++i)
    pixels.insert(pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
  ASSERT_EQ(lodepng::encode(file, pixels, side, side), 0u);
}

TEST_F(ChannelTest, ACubeMapFromSixFacesOrACrossIsASamplerCube) {
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  // +x red, -x green, +y blue, -y yellow, +z magenta, -z cyan.
  const std::array<std::array<unsigned char, 3>, 6> colours = {
      {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}}};
  // The faces go in the order of `colours`, and the cross below uses the same index, so both forms
  // can share one set of expectations.
  std::vector<std::string> faces;
  for (std::size_t f = 0; f < 6; ++f) {
    faces.push_back(path("face" + std::to_string(f) + ".png"));
    solidPng(faces.back(), 4, colours[f]);
  }
  // The same faces as a horizontal cross, 4 faces wide and 3 high.
  const unsigned side = 4;
  // 16 x 12 texels of 4 bytes. The six cells of the cross that hold no face stay zero, so a face
  // cut from the wrong cell would show up as black.
  std::vector<unsigned char> cross(std::size_t(side * 4) * side * 3 * 4, 0);
  // Column and row of each face in the cross, counted from the top left: +x sits at column 2, row
  // 1, and +y above the middle at column 1, row 0.
  const unsigned cells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
  for (std::size_t f = 0; f < 6; ++f)
    for (unsigned y = 0; y < side; ++y)
      for (unsigned x = 0; x < side; ++x) {
        // Row first, then column, then four bytes a texel. The first texel of +x, in cell (2, 1),
        // is at row 4, column 8: (4 * 16 + 8) * 4 = byte 288.
        unsigned char *texel =
            &cross[(std::size_t(cells[f][1] * side + y) * side * 4 + cells[f][0] * side + x) * 4];
        texel[0] = colours[f][0];
        texel[1] = colours[f][1];
        texel[2] = colours[f][2];
        texel[3] = 255;
      }
  ASSERT_EQ(lodepng::encode(path("cross.png"), cross, side * 4, side * 3), 0u);

  shaders(R"(void mainImage(out vec4 c, in vec2 p) {
  // Six columns: the directions +x, -x, +y, -y, +z, -z; the last one the size.
  int i = int(p.x / 10.0);
  vec3 d = i == 0 ? vec3(1, 0, 0) : i == 1 ? vec3(-1, 0, 0) : i == 2 ? vec3(0, 1, 0)
         : i == 3 ? vec3(0, -1, 0) : i == 4 ? vec3(0, 0, 1) : vec3(0, 0, -1);
  c = p.x < 60.0 ? texture(iChannel3, d) : vec4(iChannelResolution[3] / 8.0, 1.0);
}
)");
  for (bool asCross : {false, true}) {
    SCOPED_TRACE(asCross ? "a cross" : "six files");
    engine.close();
    DezuDozore::Asset cube;
    cube.type = DezuDozore::CUBEMAP;
    cube.name = "sky";
    if (asCross)
      cube.file = path("cross.png");
    else
      cube.files = faces;
    configuration.assets = {cube};
    configuration.shaders.channels = {"", "", "", "sky"};
    ASSERT_TRUE(open());
    drawFrame();
    // Pixel f * 10 + 5 is the middle of column f. Each face has a single colour, so this checks
    // which face a direction meets, not how the image lies within it.
    for (std::size_t f = 0; f < 6; ++f)
      EXPECT_TRUE(pixelNear(int(f) * 10 + 5, centreY,
                            {colours[f][0] / 255.0f, colours[f][1] / 255.0f, colours[f][2] / 255.0f, 1}))
          << "face " << f;
    EXPECT_TRUE(pixelNear(62, centreY, {0.5f, 0.5f, 0.125f, 1}));
  }
}

TEST_F(ChannelTest, ACubeMapOfFacesThatDoNotMatchIsReported) {
  std::vector<std::string> faces;
  for (std::size_t f = 0; f < 6; ++f) {
    faces.push_back(path("face" + std::to_string(f) + ".png"));
    // Face 4 is square like the others and differs only in size, so it fails the second half of
    // the rule that the message states.
    solidPng(faces.back(), f == 4 ? 2 : 4, {10, 20, 30});
  }
  // 8 x 4 is twice as wide as high, while a cross of square faces is 4 : 3, so no face size fits
  // it.
  ASSERT_EQ(lodepng::encode(path("wide.png"), std::vector<unsigned char>(8 * 4 * 4, 255), 8, 4), 0u);
  // Each case fills either `files` or `file`, the two ways to give a cube map, and the reason must
  // name the file at fault.
  const struct {
    std::vector<std::string> files;
    std::string file;
    std::string reason;
  } cases[] = {
      {faces, "", "cubemap sky: " + faces[4] + " is 2 x 2: every face must be square and of one size"},
      {{}, path("wide.png"), "cubemap sky: " + path("wide.png") + " is 8 x 4: a horizontal cross is 4 faces wide and 3 high"},
      {{}, path("missing.png"), "cubemap sky: cannot read " + path("missing.png")},
  };
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  configuration.shaders.channels = {"sky", "", "", ""};
  shaders("void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, vec3(1, 0, 0)) + vec4(0.25); }\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reason);
    engine.close();
    DezuDozore::Asset cube;
    cube.type = DezuDozore::CUBEMAP;
    cube.name = "sky";
    cube.files = c.files;
    cube.file = c.file;
    configuration.assets = {cube};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(open());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[ERROR]: " + c.reason), std::string::npos) << err;
    drawFrame();
    // The open succeeds and the cube map samples as black, which leaves just the 0.25 that the
    // shader adds.
    EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0.25f, 0.25f, 1}));
  }
}

} // namespace
