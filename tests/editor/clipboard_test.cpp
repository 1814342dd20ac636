// The clipboard's text: blocks survive the round trip with every float exact, and damaged
// text is refused with the line and the fault, leaving the block untouched.
#include "editor/clipboard.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

using editor::Block;
using editor::blockFromText;
using editor::blockToText;

// Checks both directions of the clipboard's text: blockToText writes a header with version,
// columns and rows, then one line per key, and blockFromText reads it back into a block, or
// returns false with an error text. The first test fixes the exact layout, the second joins the
// two functions in a round trip, and the last two give the reader text that blockToText would not
// write. A change of the format therefore has to be made in the writer, the reader and these
// literals together.
TEST(Clipboard, TextOfABlock)
{
  Block b;
  b.columns = 2;
  b.rows = 9;
  // Values are written in short form: -0.1f must appear as -0.1, not as the longer decimal
  // expansion of the nearest float.
  b.keys = {{0, 0, 1.5f, KEY_LINEAR}, {0, 8, -0.1f, KEY_STEP}, {1, 3, 1e-7f, KEY_RAMP}};
  EXPECT_EQ(blockToText(b), "shader-system-keys 1 2 9\n"
                            "0 0 1.5 linear\n"
                            "0 8 -0.1 step\n"
                            "1 3 1e-07 ramp\n");
}

TEST(Clipboard, EveryFloatComesBackExactly)
{
  // These are the edges of the type: negative zero, the largest and smallest normal values and a
  // subnormal. 16777217 is 2^24 + 1, which a float can't hold, so the array already stores its
  // rounded neighbour.
  const float values[] = {0.1f, -0.0f, 1.0f / 3.0f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN,
                          16777217.0f, 3.14159274f, 1e-38f};
  Block b;
  b.columns = 1;
  // Each value gets its own row, so this must stay at least as large as the number of values, or
  // the reader refuses the key as outside the block.
  b.rows = 20;
  for (int i = 0; i < static_cast<int>(sizeof values / sizeof values[0]); ++i)
    b.keys.push_back({0, i, values[i], KEY_SMOOTH});
  Block back;
  std::string error;
  ASSERT_TRUE(blockFromText(blockToText(b), back, error)) << error;
  ASSERT_EQ(back.keys.size(), b.keys.size());
  // Bytes are compared because == would accept 0.0 in place of -0.0.
  for (size_t i = 0; i < b.keys.size(); ++i)
    EXPECT_EQ(memcmp(&back.keys[i].value, &b.keys[i].value, sizeof(float)), 0)
        << "value " << b.keys[i].value << " came back as " << back.keys[i].value;
}

TEST(Clipboard, ToleratesHandEditedText)
{
  Block b;
  std::string error;
  // Blank lines before and after the header, indentation, mixed line ends, tabs and a missing
  // final newline are all accepted. The key of column 2 is given first to show that the result is
  // sorted.
  ASSERT_TRUE(blockFromText("\r\n  shader-system-keys 1 3 4\r\n\n2 3 7 smooth\n0\t1\t-2\tstep",
                            b, error))
      << error;
  EXPECT_EQ(b.columns, 3);
  EXPECT_EQ(b.rows, 4);
  ASSERT_EQ(b.keys.size(), 2u);
  EXPECT_EQ(b.keys[0].column, 0) << "keys come ordered by column";
  EXPECT_EQ(b.keys[1].type, KEY_SMOOTH);
}

TEST(Clipboard, DamagedTextIsRefusedWithItsLine)
{
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"", "line 1: not a block of keys (empty)"},
      {"hello world", "line 1: not a block of keys (expected 'shader-system-keys 1 <columns> <rows>')"},
      {"shader-system-keys 2 1 1", "line 1: unknown version '2'"},
      {"shader-system-keys 1 0 1", "line 1: bad block size '0 1'"},
      {"shader-system-keys 1 1 99999999999", "line 1: bad block size '1 99999999999'"},
      {"shader-system-keys 1 2 2\n0 0 1 step\n2 0 1 step", "line 3: key outside the block"},
      {"shader-system-keys 1 2 2\n0 -1 1 step", "line 2: key outside the block"},
      {"shader-system-keys 1 2 2\n0 1 1x step", "line 2: bad value '1x'"},
      {"shader-system-keys 1 2 2\n0 1 inf step", "line 2: bad value 'inf'"},
      {"shader-system-keys 1 2 2\n0 1 1e39 step", "line 2: bad value '1e39'"},
      {"shader-system-keys 1 2 2\n0 1 1 cubic", "line 2: unknown interpolation 'cubic'"},
      {"shader-system-keys 1 2 2\n0 1 1", "line 2: expected '<column> <row> <value> <interpolation>'"},
      {"shader-system-keys 1 2 2\n0 1 1 step\n0 1 2 step", "line 3: a second key in the same cell"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Block b;
    // A marker no case's text contains, so a reader that fills the block before it has checked
    // everything is caught.
    b.columns = 42;
    std::string error;
    EXPECT_FALSE(blockFromText(c.text, b, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(b.columns, 42) << "the block is untouched";
  }
}

} // namespace
