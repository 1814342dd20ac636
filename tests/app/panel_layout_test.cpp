// Panel text laid out without a window: compile messages wrapped at the window's width, by
// words where they can be, nothing lost; rows cut to the height with a count of what is
// left; the overlay's first lines kept in a short picture.
#include "panel_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using panel_layout::layOut;
using panel_layout::Room;
using panel_layout::room;
using panel_layout::textWidth;

// The rows joined back into text: continued rows lose their indent and join with a space
// (or nothing, when the row was split inside a word).
std::string rejoined(const std::vector<std::string> &rows, const std::string &original) {
  std::string text;
  for (const std::string &row : rows) {
    std::string piece = row;
    if (!text.empty()) {
      piece.erase(0, piece.find_first_not_of(' '));
      if (original.compare(text.size(), 1, " ") == 0)
        text += ' ';
    }
    text += piece;
  }
  return text;
}

const std::string MESA =
    "shaders/fragment.glsl:53:2: error: syntax error, unexpected NEW_IDENTIFIER, expecting ',' "
    "or ';'";

TEST(PanelLayout, ALongMessageWrapsByWordsAndKeepsItsEnd) {
  // The error panel's room in a 400-pixel and a 320-pixel window at two font pixels a pixel,
  // and at the default 960 pixels.
  for (int width : {320, 400, 960}) {
    SCOPED_TRACE(width);
    const Room space = room(width, 540, 2);
    const std::vector<std::string> rows = layOut({MESA}, space, true);
    ASSERT_FALSE(rows.empty());
    for (const std::string &row : rows)
      EXPECT_LE(textWidth(row), space.columns) << row;
    EXPECT_EQ(rejoined(rows, MESA), MESA);
    const std::string &last = rows.back();
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last.substr(last.size() - 3), "';'") << last;
    // Every row but the last ends at a word's end: the next row starts a word.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      EXPECT_NE(rows[i].back(), ' ') << rows[i];
    if (width < 960) {
      ASSERT_GT(rows.size(), 1u);
      EXPECT_EQ(rows[1].rfind("  ", 0), 0u) << "continued rows are indented: " << rows[1];
    }
  }
}

TEST(PanelLayout, WordsMoveOnWholeAndOnlyATooLongWordIsSplit) {
  const Room space{textWidth("aaaa bbbb cccc"), 10};
  EXPECT_EQ(layOut({"aaaa bbbb cccc dddd"}, space, true),
            (std::vector<std::string>{"aaaa bbbb cccc", "  dddd"}));
  const std::string word(40, 'x');
  const std::vector<std::string> rows = layOut({"see " + word}, space, true);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "see") << "the long word starts on a row of its own";
  EXPECT_EQ(rejoined(rows, "see " + word), "see " + word);
}

TEST(PanelLayout, RowsBeyondTheHeightAreCountedOnTheLastRow) {
  const std::vector<std::string> lines = {"heading", "one", "two", "three", "four", "five"};
  const struct {
    int rows;
    std::vector<std::string> shown;
  } cases[] = {
      {6, lines},
      {7, lines},
      {5, {"heading", "one", "two", "three", "... 2 more lines on the console"}},
      {2, {"heading", "... 5 more lines on the console"}},
      {1, {"heading"}},
      {0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(layOut(lines, {200, c.rows}, true), c.shown);
  }
  // A line cut short by the note counts as not shown.
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";
  const Room narrow{textWidth("... 2 more lines"), 3};
  const std::vector<std::string> cut = layOut({"head", words, "tail"}, narrow, true);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0], "head");
  EXPECT_EQ(cut[1].rfind("aaaa", 0), 0u);
  EXPECT_EQ(cut[2], "... 2 more lines");
  EXPECT_EQ(layOut(lines, {200, 5}, false),
            (std::vector<std::string>{"heading", "one", "two", "three", "four"}));
}

TEST(PanelLayout, OddInputStaysInsideTheRoom) {
  EXPECT_TRUE(layOut({"text"}, {0, 5}, true).empty());
  EXPECT_TRUE(layOut({"text"}, {100, 0}, true).empty());
  // Narrower than one character: one per row, none lost.
  EXPECT_EQ(layOut({"abc"}, {1, 5}, true), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(layOut({"tab\there \xc3\xa9"}, {400, 2}, true),
            (std::vector<std::string>{"tab?here ??"}));
  EXPECT_EQ(layOut({"", "   ", "x"}, {400, 5}, true), (std::vector<std::string>{"", "", "x"}));
}

// The error panel asks for four rows: in the top third of a small picture the letters shrink to
// give them, in a large one they keep their size.
TEST(PanelLayout, AScaleIsFoundForTheRowsAskedFor) {
  const struct {
    int width, height, preferred, rows, scale;
  } cases[] = {
      {320, 80, 2, 4, 1},   // a third of 240: two rows at 2, six at 1
      {960, 180, 2, 4, 2},  // a third of 540: six rows at 2
      {1920, 360, 3, 4, 3}, // a third of 1080: nine rows at 3
      {1920, 120, 3, 4, 2}, // a short picture's third: 4 rows only from 2 down
      {320, 30, 2, 4, 1},   // not even at 1: the smallest
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(panel_layout::fittingScale(c.preferred, c.width, c.height, c.rows), c.scale);
  }
}

TEST(PanelLayout, AShortPictureKeepsTheFirstLinesAtASizeThatFits) {
  const std::vector<std::string> overlay = {"time 12.345 s   row 197.52", "59.9 fps   frame 0.41 ms cpu",
                                            "editor not linked   playing"};
  const struct {
    int width, height, preferred, scale;
    size_t rows;
  } cases[] = {
      {512, 64, 2, 2, 2},  // the time and the frame rate
      {512, 40, 2, 2, 1},  // the time alone
      {512, 30, 2, 1, 1},  // too short for a row at 2: smaller letters
      {960, 540, 2, 2, 3}, // all of it
      {512, 10, 2, 1, 0},  // nothing fits at all
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const int scale = panel_layout::fittingScale(c.preferred, c.width, c.height);
    EXPECT_EQ(scale, c.scale);
    const Room space = room(c.width, c.height, scale);
    const std::vector<std::string> rows = layOut(overlay, space, false);
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_LE(scale * (int(rows.size()) * panel_layout::LINE_HEIGHT + 2 * panel_layout::MARGIN),
              std::max(c.height, scale * 2 * panel_layout::MARGIN));
    if (!rows.empty()) {
      EXPECT_EQ(rows[0], overlay[0]);
    }
  }
}

} // namespace
