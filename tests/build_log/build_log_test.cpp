// Compile logs of the common drivers turned into file:line, and cut for the screen.
#include "build_log/build_log.h"

#include <gtest/gtest.h>

namespace {

// Feeds single logs to locateLog, consoleLines and firstLines and compares the whole text that
// comes back. locateLog swaps a leading position for the file's name, the line and, where the log
// gives one, the column. consoleLines builds on the same rewriting, adding a heading and naming
// the file on lines that carry no position. firstLines only cuts text down. The tests share no
// state, so a case can be added to a table without touching the others.
TEST(BuildLog, DriverPositionsBecomeFileAndLine) {
  const struct {
    const char *driver, *log, *located;
  } cases[] = {
      {"Mesa", "0:12(5): error: `x' undeclared", "f.glsl:12:5: error: `x' undeclared"},
      {"Mesa, warning", "0:3(10): warning: unused", "f.glsl:3:10: warning: unused"},
      {"NVIDIA", "0(12) : error C1008: undefined variable \"x\"",
       "f.glsl:12: error C1008: undefined variable \"x\""},
      {"AMD", "ERROR: 0:12: 'x' : undeclared identifier",
       "f.glsl:12: error: 'x' : undeclared identifier"},
      {"AMD, warning", "WARNING: 0:7: extension not supported", "f.glsl:7: warning: extension not supported"},
      {"bare", "0:44: L0002: Undeclared variable", "f.glsl:44: L0002: Undeclared variable"},
      {"no position", "error: linking failed", "error: linking failed"},
      {"a number that is no position", "12 errors", "12 errors"},
  };
  // The comparison is of the full string, so text after the position must survive unchanged, apart
  // from AMD's leading ERROR or WARNING, which moves behind the position in lower case.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.driver);
    EXPECT_EQ(locateLog(c.log, "f.glsl"), c.located);
  }
}

// The number before the line picks an entry of the list: 1:3(7) with two files gives
// common.glsl:3:7. A number past the end, such as 2, or one too long for an integer falls back to
// the first entry, and the line number is still kept.
TEST(BuildLog, SourceStringNumbersChooseTheFile) {
  const std::vector<std::string> files = {"image.glsl", "common.glsl"};
  const struct {
    const char *log, *located;
  } cases[] = {
      {"0:5(2): error: a", "image.glsl:5:2: error: a"},
      {"1:3(7): error: b", "common.glsl:3:7: error: b"},
      {"1(3) : error C0000: c", "common.glsl:3: error C0000: c"},
      {"ERROR: 1:3: d", "common.glsl:3: error: d"},
      {"2:9(1): error: a string of no file", "image.glsl:9:1: error: a string of no file"},
      {"99999999999999999999:1(1): e", "image.glsl:1:1: e"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(locateLog(c.log, files), c.located) << c.log;
  // A Common file that is not configured leaves every position in the first file.
  EXPECT_EQ(locateLog("1:3(7): error: b", std::vector<std::string>{"image.glsl", ""}),
            "image.glsl:3:7: error: b");
  // The heading names the first file even though the error is in the second. A line without a
  // position, here "near x", is also given the first file, not the one named on the line before
  // it.
  EXPECT_EQ(consoleLines("fragment shader compile error", "1:3(7): error: b\nnear x", files),
            (std::vector<std::string>{"fragment shader compile error: image.glsl",
                                      "common.glsl:3:7: error: b", "image.glsl: near x"}));
}

TEST(BuildLog, EveryLineIsLocatedAndLineEndsAreKept) {
  // The carriage return goes, the newline between lines stays, and the newline that ends the log
  // adds no empty last line.
  EXPECT_EQ(locateLog("0:1(2): error: a\r\n0:3(4): error: b\nmore\n", "s/f.glsl"),
            "s/f.glsl:1:2: error: a\ns/f.glsl:3:4: error: b\nmore");
}

// An empty file name stands for a link log: there is no file to name, so the heading is put before
// each line instead of on a line of its own. An empty log still yields the heading, so a failure
// is reported even when the driver says nothing.
TEST(BuildLog, ConsoleLinesNameTheFileOnEveryLine) {
  const struct {
    const char *what, *log, *file;
    std::vector<std::string> lines;
  } cases[] = {
      {"Mesa, two errors", "0:53(2): error: syntax error, unexpected NEW_IDENTIFIER\n"
                           "0:60(1): warning: `x' unused\n",
       "shaders/fragment.glsl",
       {"fragment shader compile error: shaders/fragment.glsl",
        "shaders/fragment.glsl:53:2: error: syntax error, unexpected NEW_IDENTIFIER",
        "shaders/fragment.glsl:60:1: warning: `x' unused"}},
      {"NVIDIA, a line without a position", "0(7) : error C0000: syntax error\n\tnear ';'",
       "v.glsl",
       {"fragment shader compile error: v.glsl", "v.glsl:7: error C0000: syntax error",
        "v.glsl: near ';'"}},
      {"an empty log", "", "f.glsl", {"fragment shader compile error: f.glsl"}},
      {"a link log points at no file", "error: `shade' undefined\nerror: linking failed\n", "",
       {"fragment shader compile error: error: `shade' undefined",
        "fragment shader compile error: error: linking failed"}},
      {"an empty link log", "\n", "", {"fragment shader compile error"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(consoleLines("fragment shader compile error", c.log, c.file), c.lines);
  }
}

TEST(BuildLog, FirstLinesSkipBlanksAndTabs) {
  // Blank lines, including those holding only spaces, don't count towards the limit of 3: a, b and
  // c are kept and d is cut. The tab becomes two spaces.
  EXPECT_EQ(firstLines("a\n\n  \n\tb\nc\nd\n", 3), (std::vector<std::string>{"a", "  b", "c"}));
  EXPECT_TRUE(firstLines("", 3).empty());
  EXPECT_EQ(firstLines("only", 3), (std::vector<std::string>{"only"}));
}

} // namespace
