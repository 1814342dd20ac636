// The frame trial's request as bytes: what is encoded decodes the same, and every broken or
// oversized request is refused with a reason and leaves the output untouched.
#include "frame_trial/trial_request.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace frame_trial;

// The request that the other tests start from and then break. Its fields mostly differ from each
// other, so two swapped ones are noticed, and it includes awkward content: zero bytes inside
// sources, an empty pass vertex shader and a pass 1 pixel wide.
Request sample() {
  Request request;
  request.major = 4;
  request.minor = 5;
  request.width = 960;
  request.height = 540;
  request.time = 12.25f;
  request.vertex = "vertex text";
  // The explicit length, 8 + 1 + 4 = 13, keeps the text after the zero byte; built from the
  // pointer alone, the string would end at "fragment".
  request.fragment = std::string("fragment\0text", 13);
  request.uniforms = {{"flash", {0.5f}}, {"camera", {-1.0f, 2.0f}}, {"tint", {0.1f, 0.2f, 0.3f}}};
  request.samplers = {{"tiles", 0}, {"spectrum", 2}};
  request.passes = {{480, 270, PassFormat::RGBA32F, "pass vertex", "blur"},
                    {1, 32767, PassFormat::RGBA8, "", std::string("glow\0x", 6)}};
  return request;
}

// Takes a request in two steps: the fixed header gives the length of the rest, then decode reads
// exactly that many bytes. The size test must come first, because restLength is handed a bare
// pointer and cannot tell how many bytes lie behind it.
bool decodeWhole(const std::vector<unsigned char> &bytes, Request &request, std::string &error) {
  uint32_t length = 0;
  if (bytes.size() < HEADER || !restLength(bytes.data(), length, error))
    return false;
  // The announced length must match what is there, or decode would be told to read past the
  // vector's end or would miss bytes after the request.
  if (length != bytes.size() - HEADER) {
    error = "length mismatch";
    return false;
  }
  return decode(bytes.data() + HEADER, length, request, error);
}

// Overwrites four bytes in place, lowest byte first. The caller must keep at + 4 within the
// vector, as nothing is grown or checked here.
void put32(std::vector<unsigned char> &bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + size_t(i)] = (unsigned char)(value >> (8 * i));
}

TEST(TrialRequest, WhatIsEncodedDecodesTheSame) {
  const Request in = sample();
  const std::vector<unsigned char> bytes = encode(in);
  // The header and the first fields, little-endian, byte by byte.
  ASSERT_GE(bytes.size(), 28u);
  EXPECT_EQ(std::memcmp(bytes.data(), "SSFT", 4), 0);
  // The length counts what follows the eight header bytes, not the whole request.
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, int(bytes.size() - 8));
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 8, bytes.begin() + 12),
            (std::vector<unsigned char>{4, 0, 0, 0}));
  // 960 is 0x03c0, so the low byte 0xc0 comes first.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 16, bytes.begin() + 20),
            (std::vector<unsigned char>{0xc0, 0x03, 0, 0}));
  Request out;
  std::string error;
  ASSERT_TRUE(decodeWhole(bytes, out, error)) << error;
  EXPECT_EQ(out.major, 4u);
  EXPECT_EQ(out.minor, 5u);
  EXPECT_EQ(out.width, 960u);
  EXPECT_EQ(out.height, 540u);
  EXPECT_EQ(out.time, 12.25f);
  EXPECT_EQ(out.vertex, in.vertex);
  // The comparison covers the full string length, so a fragment cut at its zero byte would fail
  // here.
  EXPECT_EQ(out.fragment, in.fragment);
  ASSERT_EQ(out.uniforms.size(), 3u);
  EXPECT_EQ(out.uniforms[1].name, "camera");
  EXPECT_EQ(out.uniforms[1].values, (std::vector<float>{-1.0f, 2.0f}));
  EXPECT_EQ(out.uniforms[2].values, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  ASSERT_EQ(out.samplers.size(), 2u);
  EXPECT_EQ(out.samplers[1].name, "spectrum");
  EXPECT_EQ(out.samplers[1].unit, 2u);
  ASSERT_EQ(out.passes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.passes[i].width, in.passes[i].width);
    EXPECT_EQ(out.passes[i].height, in.passes[i].height);
    EXPECT_EQ(out.passes[i].format, in.passes[i].format);
    EXPECT_EQ(out.passes[i].vertex, in.passes[i].vertex);
    EXPECT_EQ(out.passes[i].fragment, in.passes[i].fragment);
  }
  // The passes close the request: their count, then each pass's fields, little-endian.
  const std::size_t passesAt = bytes.size() - (4 + 4 * 3 + 4 + 11 + 4 + 4 + 4 * 3 + 4 + 0 + 4 + 6);
  // The offset above counts back from the end: 4 for the pass count, then for each pass three
  // 4-byte fields and two sources, each with a 4-byte length before its text. The 16 bytes
  // compared are the count 2, width 480 (0x01e0), height 270 (0x010e) and format 2.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + long(passesAt),
                                       bytes.begin() + long(passesAt) + 16),
            (std::vector<unsigned char>{2, 0, 0, 0, 0xe0, 0x01, 0, 0, 0x0e, 0x01, 0, 0, 2, 0, 0, 0}));
}

TEST(TrialRequest, ARequestWithoutPassesDecodesWithNone) {
  Request in = sample();
  in.passes.clear();
  // Starts with two passes, so the test fails if decode leaves old ones in place when the request
  // has none.
  Request out = sample();
  std::string error;
  ASSERT_TRUE(decodeWhole(encode(in), out, error)) << error;
  EXPECT_TRUE(out.passes.empty());
}

TEST(TrialRequest, EveryShortenedRequestIsRefused) {
  const std::vector<unsigned char> bytes = encode(sample());
  // Calls decode directly, since decodeWhole would stop at the length mismatch. Sizes run from 0
  // to one byte short of the whole, so the cut falls inside every field in turn.
  for (size_t size = 0; size < bytes.size() - HEADER; ++size) {
    Request out = sample();
    // A marker that is not in the encoded request: it survives only if decode leaves the output
    // alone on failure.
    out.vertex = "untouched";
    std::string error;
    EXPECT_FALSE(decode(bytes.data() + HEADER, size, out, error)) << size;
    EXPECT_FALSE(error.empty()) << size;
    EXPECT_EQ(out.vertex, "untouched") << size;
  }
}

TEST(TrialRequest, FieldsOutOfRangeAreRefusedWithTheirName) {
  const std::vector<unsigned char> good = encode(sample());
  // Offsets from the start: 8 major, 12 minor, 16 width, 20 height, 24 time, 28 vertex size.
  const struct {
    size_t at;
    uint32_t value;
    const char *named;
  } cases[] = {
      {8, 0, "major version"},        {12, 10, "minor version"},
      {16, 0, "width"},               {20, MAX_SIDE + 1, "height"},
      {28, uint32_t(MAX_SOURCE + 1), "vertex shader"},
      {28, 0xffffffffu, "vertex shader"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.named);
    // Each case patches its own copy, so exactly one field is wrong and the error must name that
    // one.
    std::vector<unsigned char> bytes = good;
    put32(bytes, c.at, c.value);
    Request out;
    std::string error;
    EXPECT_FALSE(decodeWhole(bytes, out, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  // A uniform with four components, a name too long, trailing bytes.
  Request wide = sample();
  // encode writes such values without refusing them, which is what lets these requests reach the
  // checks in decode.
  wide.uniforms[0].values = {1, 2, 3, 4};
  Request named = sample();
  named.samplers[0].name = std::string(MAX_NAME + 1, 'n');
  std::vector<unsigned char> trailing = good;
  trailing.push_back(0);
  // The header's length must grow with the extra byte; otherwise decodeWhole would report a
  // mismatch and decode would never see the trailing byte.
  put32(trailing, 4, uint32_t(trailing.size() - HEADER));
  // A pass of no width, of an unknown format, with a source too long, and too many passes.
  Request narrow = sample();
  narrow.passes[1].width = 0;
  Request formatted = sample();
  // 3 is one past the 2 that RGBA32F is encoded as.
  formatted.passes[0].format = PassFormat(3);
  Request longPass = sample();
  longPass.passes[1].fragment = std::string(MAX_SOURCE + 1, 'x');
  Request many = sample();
  // Fills up with copies of a valid pass, so only their number is wrong.
  many.passes.resize(MAX_PASSES + 1, many.passes[0]);
  const struct {
    Request request;
    const char *named;
  } passCases[] = {{narrow, "pass's width"},
                   {formatted, "pass's format"},
                   {longPass, "pass's fragment shader"},
                   {many, "pass count"}};
  for (const auto &c : passCases) {
    SCOPED_TRACE(c.named);
    Request out;
    std::string error;
    EXPECT_FALSE(decodeWhole(encode(c.request), out, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  // For these three it is enough that some reason is given; its wording is left open.
  for (const auto &bytes : {encode(wide), encode(named), trailing}) {
    Request out;
    std::string error;
    EXPECT_FALSE(decodeWhole(bytes, out, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(TrialRequest, AHeaderThatIsNoRequestsOrTooLargeIsRefused) {
  uint32_t length = 0;
  std::string error;
  // The length is zero here, so size cannot be the cause: the first four bytes alone must get it
  // refused.
  const unsigned char other[HEADER] = {'G', 'E', 'T', ' ', 0, 0, 0, 0};
  EXPECT_FALSE(restLength(other, length, error));
  // The right first four bytes with a length of 0x7fffffff, so the refusal has to be about size.
  const unsigned char huge[HEADER] = {'S', 'S', 'F', 'T', 0xff, 0xff, 0xff, 0x7f};
  EXPECT_FALSE(restLength(huge, length, error));
  EXPECT_NE(error.find("larger"), std::string::npos) << error;
  // A request as large as any may be is taken, one byte more is not.
  unsigned char edge[HEADER] = {'S', 'S', 'F', 'T', 0, 0, 0, 0};
  const uint32_t most = uint32_t(MAX_REST);
  for (int i = 0; i < 4; ++i)
    edge[4 + i] = (unsigned char)(most >> (8 * i));
  EXPECT_TRUE(restLength(edge, length, error)) << error;
  EXPECT_EQ(length, most);
  // Only the lowest byte is rewritten, which adds one only while the low byte of MAX_REST is not
  // 0xff. A limit ending in 0xff would need the carry written to the higher bytes too.
  edge[4] = (unsigned char)((most + 1) & 0xff);
  EXPECT_FALSE(restLength(edge, length, error));
}

} // namespace
