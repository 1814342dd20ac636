// The frame trial's request as bytes: what is encoded decodes the same, and every broken or
// oversized request is refused with a reason and leaves the output untouched.
#include "frame_trial/trial_request.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace frame_trial;

using frame_inputs::Type;

// Leaves `uniforms` and `samplers` empty, so a caller that wants entries assigns them afterwards,
// as `sample` does.
Program program(uint32_t width, uint32_t height, uint32_t format, std::string vertex,
                std::string fragment) {
  Program p;
  p.width = width;
  p.height = height;
  p.format = format;
  p.vertex = std::move(vertex);
  p.fragment = std::move(fragment);
  return p;
}

// One request that exercises the awkward values together: sources with a NUL inside, an empty
// vertex source, a side of 1 beside one of 32767, a pass with no uniforms, and uniforms of one to
// twelve values. The tests copy it and spoil one thing at a time.
Request sample() {
  Request request;
  request.major = 4;
  request.minor = 5;
  // The explicit 13 counts the NUL (8 + 1 + 4). Built from the bare literal, the string would end
  // at "fragment" and the test would no longer show that sources are carried by length.
  request.picture = program(960, 540, 0, "vertex text", std::string("fragment\0text", 13));
  request.picture.uniforms = {{"flash", Type::FLOAT, {0.5f}},
                              {"camera", Type::VEC2, {-1.0f, 2.0f}},
                              {"iFrame", Type::INT, {7.0f}},
                              {"iChannelResolution", Type::VEC3X4,
                               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  request.picture.samplers = {{"tiles", 0}, {"spectrum", 2}};
  request.passes = {program(480, 270, GL_RGBA32F, "pass vertex", "blur"),
                    program(1, 32767, GL_RGBA8, "", std::string("glow\0x", 6))};
  request.passes[0].uniforms = {{"resolution", Type::VEC2, {480, 270}}};
  return request;
}

// Reads a request in two steps: `restLength` takes the length from the header, then `decode` gets
// what follows it. The size test comes first because both `restLength` and the subtraction below
// need at least HEADER bytes.
bool decodeWhole(const std::vector<unsigned char> &bytes, Request &request, std::string &error) {
  uint32_t length = 0;
  if (bytes.size() < HEADER || !restLength(bytes.data(), length, error))
    return false;
  // The announced length must match the bytes at hand exactly, so `decode` is never told to read
  // past the vector's end.
  if (length != bytes.size() - HEADER) {
    error = "length mismatch";
    return false;
  }
  return decode(bytes.data() + HEADER, length, request, error);
}

// Overwrites four bytes in place, lowest first, so 0x8814 becomes 14 88 00 00. The vector keeps
// its size, and `at + 4` must not exceed it.
void put32(std::vector<unsigned char> &bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + size_t(i)] = (unsigned char)(value >> (8 * i));
}

void expectSame(const Program &out, const Program &in) {
  EXPECT_EQ(out.width, in.width);
  EXPECT_EQ(out.height, in.height);
  EXPECT_EQ(out.format, in.format);
  EXPECT_EQ(out.vertex, in.vertex);
  EXPECT_EQ(out.fragment, in.fragment);
  // Equal sizes are asserted, not just expected, because the loop indexes both vectors. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(out.uniforms.size(), in.uniforms.size());
  for (std::size_t i = 0; i < in.uniforms.size(); ++i) {
    EXPECT_EQ(out.uniforms[i].name, in.uniforms[i].name);
    EXPECT_EQ(out.uniforms[i].type, in.uniforms[i].type);
    EXPECT_EQ(out.uniforms[i].values, in.uniforms[i].values);
  }
  ASSERT_EQ(out.samplers.size(), in.samplers.size());
  for (std::size_t i = 0; i < in.samplers.size(); ++i) {
    EXPECT_EQ(out.samplers[i].name, in.samplers[i].name);
    EXPECT_EQ(out.samplers[i].unit, in.samplers[i].unit);
  }
}

TEST(TrialRequest, WhatIsEncodedDecodesTheSame) {
  const Request in = sample();
  const std::vector<unsigned char> bytes = encode(in);
  // The header and the first fields, little-endian, byte by byte: the version, the pass
  // count, the first pass's size and format.
  ASSERT_GE(bytes.size(), 32u);
  EXPECT_EQ(std::memcmp(bytes.data(), "SSFT", 4), 0);
  // The header's length leaves out the header's own eight bytes.
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, int(bytes.size() - 8));
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 8, bytes.begin() + 32),
            (std::vector<unsigned char>{4, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0xe0, 0x01, 0, 0,
                                        0x0e, 0x01, 0, 0, 0x14, 0x88, 0, 0}));
  Request out;
  std::string error;
  ASSERT_TRUE(decodeWhole(bytes, out, error)) << error;
  EXPECT_EQ(out.major, 4u);
  EXPECT_EQ(out.minor, 5u);
  ASSERT_EQ(out.passes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    expectSame(out.passes[i], in.passes[i]);
  }
  SCOPED_TRACE("the picture");
  expectSame(out.picture, in.picture);
  // The picture closes the request: its last sampler, name and unit.
  EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 16, bytes.end()),
            (std::vector<unsigned char>{8, 0, 0, 0, 's', 'p', 'e', 'c', 't', 'r', 'u', 'm', 2, 0, 0, 0}));
}

TEST(TrialRequest, ARequestWithoutPassesDecodesWithNone) {
  Request in = sample();
  in.passes.clear();
  // Starts with two passes, so the test also shows that decoding replaces old passes instead of
  // adding to them.
  Request out = sample();
  std::string error;
  ASSERT_TRUE(decodeWhole(encode(in), out, error)) << error;
  EXPECT_TRUE(out.passes.empty());
}

TEST(TrialRequest, EveryShortenedRequestIsRefused) {
  const std::vector<unsigned char> bytes = encode(sample());
  // Tries each proper prefix of the body, from no bytes up to one short of the whole. `decode` is
  // called directly because `decodeWhole` would stop at the length mismatch and leave the
  // decoder's own bounds checks untried.
  for (size_t size = 0; size < bytes.size() - HEADER; ++size) {
    Request out = sample();
    // A marker that differs from the encoded "vertex text", so a partial write by the failed
    // decode would show.
    out.picture.vertex = "untouched";
    std::string error;
    EXPECT_FALSE(decode(bytes.data() + HEADER, size, out, error)) << size;
    EXPECT_FALSE(error.empty()) << size;
    EXPECT_EQ(out.picture.vertex, "untouched") << size;
  }
}

TEST(TrialRequest, FieldsOutOfRangeAreRefusedWithTheirName) {
  Request onePass = sample();
  onePass.passes.resize(1);
  // Without uniforms the pass has a fixed layout: the vertex text fills 36 to 46, the fragment
  // size sits at 47, its text at 51 to 54, and the uniform count at 55. Changing the sample's
  // texts or entries moves the offsets below.
  onePass.passes[0].uniforms.clear();
  const std::vector<unsigned char> good = encode(onePass);
  // Offsets from the start: 8 major, 12 minor, 16 pass count, then the pass: 20 width,
  // 24 height, 28 format, 32 vertex size (11 bytes), 47 fragment size (4), 55 uniform count,
  // 59 sampler count; then the picture: 63 width, 67 height, 71 format, 75 vertex size.
  const struct {
    size_t at;
    uint32_t value;
    // Text the error must contain, so a refusal for some other reason fails the case.
    const char *named;
  } cases[] = {
      {8, 0, "major version"},
      {12, 10, "minor version"},
      {16, uint32_t(MAX_PASSES + 1), "pass count"},
      {20, 0, "pass's width"},
      {24, MAX_SIDE + 1, "pass's height"},
      {28, 0, "pass's format"},
      {28, GL_RGBA16, "pass's format"},
      {32, uint32_t(MAX_SOURCE + 1), "pass's vertex shader"},
      {55, uint32_t(MAX_ENTRIES + 1), "uniform count"},
      {59, uint32_t(MAX_ENTRIES + 1), "sampler count"},
      {63, 0, "width"},
      {67, MAX_SIDE + 1, "height"},
      {71, GL_RGBA8, "picture's format"},
      {75, 0xffffffffu, "vertex shader"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.named);
    // A fresh copy for each case keeps exactly one field wrong.
    std::vector<unsigned char> bytes = good;
    put32(bytes, c.at, c.value);
    Request out;
    std::string error;
    EXPECT_FALSE(decodeWhole(bytes, out, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  // A uniform of an unknown type, a name too long or empty, a source too long, trailing bytes.
  std::vector<unsigned char> typed = encode(sample());
  const std::string typeAfter = "flash";
  const std::size_t nameAt = std::string(typed.begin(), typed.end()).find(typeAfter);
  ASSERT_NE(nameAt, std::string::npos);
  // A uniform's type follows its name's bytes directly, so the name's position plus its five
  // letters is where the type starts.
  put32(typed, nameAt + typeAfter.size(), frame_inputs::TYPES);
  // The next three requests are spoiled before encoding; `encode` writes them as they are, and the
  // refusal has to come from decoding.
  Request named = sample();
  named.picture.samplers[0].name = std::string(MAX_NAME + 1, 'n');
  Request unnamed = sample();
  unnamed.passes[0].uniforms[0].name = "";
  Request longPass = sample();
  longPass.passes[1].fragment = std::string(MAX_SOURCE + 1, 'x');
  std::vector<unsigned char> trailing = good;
  trailing.push_back(0);
  // The header must count the added byte too, or `decodeWhole` would report a length mismatch
  // before `decode` saw it.
  put32(trailing, 4, uint32_t(trailing.size() - HEADER));
  const struct {
    std::vector<unsigned char> bytes;
    const char *named;
  } others[] = {{typed, "uniform's type"},
                {encode(named), "sampler's name"},
                {encode(unnamed), "uniform's name"},
                {encode(longPass), "pass's fragment shader"},
                {trailing, "follow the request's last field"}};
  for (const auto &c : others) {
    SCOPED_TRACE(c.named);
    Request out;
    std::string error;
    EXPECT_FALSE(decodeWhole(c.bytes, out, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

TEST(TrialRequest, AHeaderThatIsNoRequestsOrTooLargeIsRefused) {
  uint32_t length = 0;
  std::string error;
  // The length here is zero, so only the first four bytes can be the reason for the refusal.
  const unsigned char other[HEADER] = {'G', 'E', 'T', ' ', 0, 0, 0, 0};
  EXPECT_FALSE(restLength(other, length, error));
  // The right first four bytes with a length of 0x7fffffff, lowest byte first.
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
  // Only the low byte is rewritten. That makes the length `most + 1` as long as the low byte of
  // `most` is not 0xff, since a carry would have to reach the next byte.
  edge[4] = (unsigned char)((most + 1) & 0xff);
  EXPECT_FALSE(restLength(edge, length, error));
}

} // namespace
