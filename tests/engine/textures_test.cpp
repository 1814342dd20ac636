// Decoding the texture assets: order kept, files that are missing, no valid PNG, no regular
// file or too large left out and recorded (never printed here), every colour type and depth
// turned into 8-bit RGBA with the top row first.
#include "engine/textures.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using DezuDozore::Asset;
using DezuDozore::Textures;
using Bytes = std::vector<unsigned char>;

// googletest builds a new fixture object for each test, so each one gets its own TempDir and
// shares no files through it.
class TexturesTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(scratch.ok()); }

  std::string path(const std::string &name) const { return scratch.file(name); }

  // A 1x2 PNG (top pixel, then bottom pixel) of the given colour type and bit depth.
  std::string png(const std::string &name, const Bytes &topThenBottom, LodePNGColorType type,
                  unsigned depth) {
    EXPECT_EQ(lodepng::encode(path(name), topThenBottom, 1, 2, type, depth), 0u) << name;
    return path(name);
  }

  static Asset asset(const std::string &file, const std::string &name) {
    Asset a;
    a.type = DezuDozore::TEXTURE;
    a.file = file;
    a.name = name;
    return a;
  }

  TempDir scratch;
};

TEST_F(TexturesTest, EveryColourTypeAndDepthBecomesEightBitRgbaTopRowFirst) {
  // rgb16 keeps the high byte of each sample: 0x01FF becomes 0x01, where rounding would give 0x02.
  // grey1 packs both pixels into one byte, highest bit first, so 0x80 is a white pixel above a
  // black one. Sources without alpha gain 255, and a stored alpha passes through unchanged, as 0
  // and 128 do in rgba8.
  const struct {
    const char *what;
    Bytes source;
    LodePNGColorType type;
    unsigned depth;
    Bytes rgba;
  } cases[] = {
      {"rgb8", {255, 0, 0, 0, 0, 255}, LCT_RGB, 8, {255, 0, 0, 255, 0, 0, 255, 255}},
      {"rgba8", {10, 20, 30, 0, 40, 50, 60, 128}, LCT_RGBA, 8, {10, 20, 30, 0, 40, 50, 60, 128}},
      {"rgb16",
       {0xC0, 0x11, 0x40, 0x22, 0x20, 0x33, 0x01, 0xFF, 0x02, 0xFF, 0x03, 0xFF},
       LCT_RGB,
       16,
       {0xC0, 0x40, 0x20, 255, 0x01, 0x02, 0x03, 255}},
      {"grey1", {0x80}, LCT_GREY, 1, {255, 255, 255, 255, 0, 0, 0, 255}},
      {"grey-alpha8", {90, 200, 30, 0}, LCT_GREY_ALPHA, 8, {90, 90, 90, 200, 30, 30, 30, 0}},
  };
  // All cases go through one call, so entry i must match case i; this checks the order as well as
  // the conversion.
  std::vector<Asset> assets;
  for (const auto &c : cases)
    assets.push_back(asset(png(std::string(c.what) + ".png", c.source, c.type, c.depth), c.what));
  Textures textures;
  textures.setTextures(assets);
  ASSERT_EQ(textures.entries.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Textures::Texture &t = textures.entries[i];
    EXPECT_EQ(t.name, cases[i].what);
    EXPECT_EQ(t.width, 1u);
    EXPECT_EQ(t.height, 2u);
    EXPECT_EQ(t.pixels, cases[i].rgba);
  }
}

TEST_F(TexturesTest, UnreadableAssetsAreLeftOutAndTheRestMoveUp) {
  const std::string good = png("good.png", {1, 2, 3, 4, 5, 6}, LCT_RGB, 8);
  std::ifstream in(good, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each stream is a temporary that closes at the end of its statement, so the bytes are written
  // out before setTextures reads them. The cut file starts as a valid PNG and breaks off halfway.
  std::ofstream(path("cut.png"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(path("text.png"), std::ios::binary) << "not an image\n";
  std::ofstream(path("empty.png"), std::ios::binary);

  Textures textures;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // One good file stands at both ends of five bad assets, each bad in a different way, so loading
  // has to go on past each failure; "last" moves from index 6 to index 1.
  textures.setTextures({asset(good, "first"), asset(path("missing.png"), "missing"),
                        asset(path("cut.png"), "cut"), asset(path("text.png"), "text"),
                        asset(path("empty.png"), "empty"), asset(scratch.path(), "directory"),
                        asset(good, "last")});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(textures.entries.size(), 2u);
  EXPECT_EQ(textures.entries[0].name, "first");
  EXPECT_EQ(textures.entries[1].name, "last");
  EXPECT_EQ(textures.entries[1].pixels, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  const std::vector<std::string> expected = {
      "texture missing: cannot read " + path("missing.png") + ": No such file or directory",
      "texture cut: " + path("cut.png") + " does not decode: ",
      "texture text: " + path("text.png") + " does not decode: ",
      "texture empty: " + path("empty.png") + " does not decode: ",
      "texture directory: cannot read " + scratch.path() + ": is a directory"};
  ASSERT_EQ(textures.problems.size(), expected.size());
  // rfind from position 0 can match just at the start, which makes this a prefix test: the
  // decoder's own words after the colon are left open. Problems come in asset order.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(textures.problems[i].rfind(expected[i], 0), 0u) << textures.problems[i];
}

// A PNG's header announces its size; an image too large for the OpenGL limit or for memory
// is refused from the header alone, before any pixel is decoded.
TEST_F(TexturesTest, ImagesTooLargeAreRefusedFromTheHeaderBeforeDecoding) {
  const std::string wide = path("wide.png");
  ASSERT_EQ(lodepng::encode(wide, Bytes(64 * 4, 7), 64, 1, LCT_RGBA, 8), 0u);
  // A 20000 x 20000 image of one colour compresses to a small file; only its header is made
  // here: a 1x1 image whose IHDR announces the large size, with the chunk's CRC redone.
  Bytes bomb;
  ASSERT_EQ(lodepng::encode(bomb, Bytes{1, 2, 3, 4}, 1, 1, LCT_RGBA, 8), 0u);
  // Width starts at byte 16 and height at byte 20, after 8 bytes of signature, 4 of chunk length
  // and 4 of chunk type. Both are big-endian, so 20000, or 0x4E20, is written as 00 00 4E 20.
  for (int field : {16, 20})
    for (int b = 0; b < 4; ++b)
      bomb[field + b] = static_cast<unsigned char>(20000u >> (24 - 8 * b));
  // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12.
  // It is stored right after them, at 12 + 17 = 29.
  const unsigned crc = lodepng_crc32(bomb.data() + 12, 17);
  for (int b = 0; b < 4; ++b)
    bomb[29 + b] = static_cast<unsigned char>(crc >> (24 - 8 * b));
  ASSERT_EQ(lodepng::save_file(bomb, path("bomb.png")), 0u);
  // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so a
  // loader that tried it would hang the test.
  ASSERT_EQ(mkfifo(path("fifo.png").c_str(), 0600), 0);

  Textures textures;
  textures.setTextures({asset(wide, "wide"), asset(path("bomb.png"), "bomb"),
                        asset(path("fifo.png"), "fifo")},
                       32);
  EXPECT_TRUE(textures.entries.empty());
  EXPECT_EQ(textures.problems,
            (std::vector<std::string>{
                "texture wide: " + wide + " is 64 x 1 pixels, more than the limit of 32 per side",
                "texture bomb: " + path("bomb.png") +
                    " is 20000 x 20000 pixels, more than the limit of 32 per side",
                "texture fifo: cannot read " + path("fifo.png") + ": is a FIFO, not a regular file"}));

  // Without the third argument no side limit applies. The large image needs 20000 x 20000 x 4 =
  // 1.6 billion bytes, about 1526 MiB, against a cap of 256 MiB; the wide one needs 64 x 1 x 4 =
  // 256 bytes and loads.
  Textures unlimited;
  unlimited.setTextures({asset(path("bomb.png"), "bomb"), asset(wide, "wide")});
  ASSERT_EQ(unlimited.entries.size(), 1u) << "no OpenGL limit: only the memory cap refuses";
  EXPECT_EQ(unlimited.problems,
            (std::vector<std::string>{"texture bomb: " + path("bomb.png") +
                                      " is 20000 x 20000 pixels, more than the 256 MiB that one "
                                      "decoded image may take"}));
}

TEST_F(TexturesTest, SameNameTwiceGivesTwoEntriesAndNoAssetsGiveNone) {
  const std::string file = png("a.png", {1, 2, 3, 4, 5, 6}, LCT_RGB, 8);
  Textures textures;
  textures.setTextures({});
  EXPECT_TRUE(textures.entries.empty());
  textures.setTextures({asset(file, "same"), asset(file, "same")});
  ASSERT_EQ(textures.entries.size(), 2u);
  EXPECT_EQ(textures.entries[0].name, textures.entries[1].name);
  // Decoding makes no OpenGL texture, so the handle is still 0.
  EXPECT_EQ(textures.entries[0].handle, 0u);
}

} // namespace
