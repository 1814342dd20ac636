// Shadertoy's binary volumes from bytes in memory: what a good file holds, and every broken
// or oversized one refused with its reason and the output untouched.
#include "engine/volume_file.h"

#include "sync/bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A header for `width` x `height` x `depth` texels of `channels`, `format` (0 bytes, 10
// floats), then `payload` bytes of texels.
std::vector<unsigned char> volumeBytes(uint32_t width, uint32_t height, uint32_t depth,
                                       unsigned channels, uint16_t format, std::size_t payload,
                                       unsigned layout = 0) {
  // The header takes 20 bytes: 4 of magic, three 32-bit sides, then one byte each for channels and
  // layout and two for the format. `payload` is not derived from the sides, so a case can ask for
  // texels that do not match its header.
  std::vector<unsigned char> bytes(20 + payload, 0);
  // Four bytes are copied, so the magic includes the literal's closing zero.
  std::memcpy(bytes.data(), "BIN", 4);
  put32le(bytes.data() + 4, width);
  put32le(bytes.data() + 8, height);
  put32le(bytes.data() + 12, depth);
  bytes[16] = (unsigned char)channels;
  bytes[17] = (unsigned char)layout;
  // Low byte first, like the sides.
  bytes[18] = (unsigned char)(format & 0xff);
  bytes[19] = (unsigned char)(format >> 8);
  // Steps of 7 wrap at 256 and repeat only after 256 bytes, so texels moved or swapped within a
  // small volume show.
  for (std::size_t i = 0; i < payload; ++i)
    bytes[20 + i] = (unsigned char)(i * 7);
  return bytes;
}

TEST(VolumeFile, BytesAndFloatsAreReadInTheirOrder) {
  Volume bytes;
  std::string reason;
  // 3 x 2 x 2 texels of one channel make the 12 payload bytes.
  const std::vector<unsigned char> grey = volumeBytes(3, 2, 2, 1, 0, 12);
  ASSERT_TRUE(readVolume(grey.data(), grey.size(), 64, bytes, reason)) << reason;
  EXPECT_EQ(bytes.width, 3u);
  EXPECT_EQ(bytes.height, 2u);
  EXPECT_EQ(bytes.depth, 2u);
  EXPECT_EQ(bytes.channels, 1u);
  EXPECT_FALSE(bytes.floats);
  EXPECT_EQ(bytes.texels, std::vector<unsigned char>(grey.begin() + 20, grey.end()));

  // Two RGBA texels of little-endian floats.
  std::vector<unsigned char> rgba = volumeBytes(2, 1, 1, 4, 10, 32);
  const float values[8] = {0.25f, -1.5f, 3.0e9f, 0.0f, 1.0f, 2.0f, -0.0f, 1e-20f};
  // Overwrites the byte pattern: 2 texels x 4 channels x 4 bytes fill the 32 payload bytes, the
  // last float at offset 48 of 52.
  for (int i = 0; i < 8; ++i)
    put32le(rgba.data() + 20 + 4 * i, float_bits(values[i]));
  Volume floats;
  ASSERT_TRUE(readVolume(rgba.data(), rgba.size(), 64, floats, reason)) << reason;
  EXPECT_TRUE(floats.floats);
  EXPECT_TRUE(floats.texels.empty());
  EXPECT_EQ(floats.values, std::vector<float>(values, values + 8));
}

TEST(VolumeFile, BrokenOrOversizedVolumesAreRefusedWithTheirReason) {
  std::vector<unsigned char> noMagic = volumeBytes(1, 1, 1, 1, 0, 1);
  noMagic[0] = 'P';
  // Built whole at 21 bytes, then cut to one byte less than a header.
  std::vector<unsigned char> short19 = volumeBytes(1, 1, 1, 1, 0, 1);
  short19.resize(19);
  // 2^16 texels a side: the product overflows 32 bits, and the cap is met before any copy.
  std::vector<unsigned char> huge = volumeBytes(1, 1, 1, 4, 10, 0);
  // Offsets 4, 8 and 12 are the three sides. At 16 bytes a texel the volume needs 2^52 bytes,
  // which is 0 in 32 bits and would then match the empty payload. Its case passes 0x10000 as the
  // limit, so the sides are allowed and the size cap is what refuses it.
  for (int at : {4, 8, 12})
    put32le(huge.data() + at, 0x10000);
  const struct {
    const char *what;
    std::vector<unsigned char> bytes;
    uint32_t maxSide;
    const char *reason;
  } cases[] = {
      {"shorter than a header", short19, 64, "not a volume"},
      {"no magic", noMagic, 64, "not a volume"},
      {"a side of 0", volumeBytes(0, 1, 1, 1, 0, 0), 64, "each side must be 1 to 64"},
      {"a side beyond the limit", volumeBytes(65, 1, 1, 1, 0, 65), 64, "each side must be 1 to 64"},
      {"five channels", volumeBytes(1, 1, 1, 5, 0, 5), 64, "unknown kind of volume (5 channels"},
      {"an unknown format", volumeBytes(1, 1, 1, 1, 3, 1), 64, "format 3"},
      {"another layout", volumeBytes(1, 1, 1, 1, 0, 1, 1), 64, "layout 1"},
      {"a texel missing", volumeBytes(2, 2, 2, 2, 0, 15), 64,
       "needs 16 bytes after its header, the file has 15"},
      {"a byte too many", volumeBytes(2, 2, 2, 2, 10, 65), 64,
       "needs 64 bytes after its header, the file has 65"},
      {"more than the cap", huge, 0x10000, "is more than 256 MiB"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Volume volume;
    // No case has a width of 99, so a header value stored before the refusal would show.
    volume.width = 99;
    std::string reason;
    EXPECT_FALSE(readVolume(c.bytes.data(), c.bytes.size(), c.maxSide, volume, reason));
    // Each expected reason is only a part of the message, so the wording around it may change.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(volume.width, 99u) << "untouched";
  }
}

} // namespace
