// Values as text: the shortest decimal that reads back as the same float, as a table of
// values whose form an author sees, and a sweep across the float range for the round trip.
#include "editor/float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

TEST(FloatText, TypedValuesShowAsTyped)
{
  const struct {
    float value;
    const char *text;
  } cases[] = {
      {0.2f, "0.2"},           {0.8f, "0.8"},           {-0.1f, "-0.1"},
      {1.0f, "1"},             {100.0f, "100"},         {-2.5f, "-2.5"},
      {0.0f, "0"},             {-0.0f, "-0"},           {1e-7f, "1e-07"},
      {1e10f, "1e+10"},        {1.0f / 3.0f, "0.33333334"}, {16777216.0f, "16777216"},
      {3.14159274f, "3.1415927"}, {FLT_MAX, "3.4028235e+38"}, {FLT_TRUE_MIN, "1e-45"},
      {0.1f + 0.2f, "0.3"},    {0.1f * 3.0f, "0.3"},    // floats: both sums are 0.3f
      {123456789.0f, "123456792"}, {1e9f, "1e+09"},     {12.75f, "12.75"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(editor::shortestFloat(c.value), c.text) << c.text;
}

TEST(FloatText, EveryFloatReadsBackBitForBitAndNoShorterFormDoes)
{
  // Bit patterns spread over every exponent and sign, denormals included.
  for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 40009) {
    const uint32_t b = static_cast<uint32_t>(bits);
    float value;
    std::memcpy(&value, &b, sizeof value);
    if (!std::isfinite(value))
      continue;
    const std::string text = editor::shortestFloat(value);
    const float back = std::strtof(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text << " for bits " << std::hex << b;
    char shorter[400];
    int precision = 0;
    for (int p = 1; p <= 9; ++p) {
      std::snprintf(shorter, sizeof shorter, "%.*g", p, static_cast<double>(value));
      if (text == shorter) {
        precision = p;
        break;
      }
    }
    ASSERT_GT(precision, 0) << text;
    // One digit fewer (rounded the usual way) is another float, unless the digits are a whole
    // part written out.
    const bool writtenOut = std::fabs(value) >= 1.0f && text.find_first_of(".e") == std::string::npos;
    if (precision > 1 && !writtenOut) {
      std::snprintf(shorter, sizeof shorter, "%.*g", precision - 1, static_cast<double>(value));
      const float near = std::strtof(shorter, nullptr);
      ASSERT_NE(std::memcmp(&near, &value, sizeof value), 0) << shorter << " would do for " << text;
    }
  }
}

} // namespace
