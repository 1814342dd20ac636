// Panel text layout; see panel_layout.h. Each character's advance comes from the font's own
// table, so the rows laid out here are exactly as wide as the panel later draws them.
#include "panel_layout.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>

namespace panel_layout {

namespace {

const char *const INDENT = "  ";

// The advance of each printable character, measured once through the font itself.
const std::array<int, 95> &advances() {
  static const std::array<int, 95> table = [] {
    std::array<int, 95> widths{};
    for (int c = 32; c < 127; ++c) {
      char text[2] = {char(c), '\0'};
      widths[size_t(c - 32)] = stb_easy_font_width(text);
    }
    return widths;
  }();
  return table;
}

int advance(char c) { return advances()[size_t((c >= 32 && c < 127 ? c : '?') - 32)]; }

// One printable line as rows of at most `columns` font pixels; see layOut.
std::vector<std::string> wrap(const std::string &text, int columns) {
  std::vector<std::string> rows;
  const size_t length = text.find_last_not_of(' ') + 1; // npos + 1 is 0: all spaces
  size_t at = 0;
  while (at < length) {
    std::string indent = rows.empty() ? "" : INDENT;
    if (!rows.empty() && textWidth(indent) + advance(text[at]) > columns)
      indent.clear(); // too narrow to indent: every character counts
    int width = textWidth(indent);
    size_t end = at;
    while (end < length && width + advance(text[end]) <= columns)
      width += advance(text[end++]);
    if (end == at)
      end = at + 1; // not even one character fits: one per row still shows it all
    size_t cut = end;
    if (end < length && text[end] != ' ') {
      // Back to the last space inside the row, so a word is not split when it can move on.
      const size_t space = text.rfind(' ', end - 1);
      if (space != std::string::npos && space > at)
        cut = space;
    }
    std::string row = text.substr(at, cut - at);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(indent + row);
    at = cut;
    while (at < length && text[at] == ' ')
      ++at;
  }
  if (rows.empty())
    rows.emplace_back();
  return rows;
}

} // namespace

std::string printable(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    if (c < 32 || c >= 127)
      c = '?';
  return out;
}

int textWidth(const std::string &text) {
  int width = 0;
  for (char c : text)
    width += advance(c);
  return width;
}

Room room(int width, int height, int scale) {
  const int s = std::max(scale, 1);
  return {width / s - 2 * MARGIN, (height / s - 2 * MARGIN) / LINE_HEIGHT};
}

int fittingScale(int preferred, int width, int height, int rows) {
  int scale = std::max(preferred, 1);
  while (scale > 1 && room(width, height, scale).rows < rows)
    --scale;
  return scale;
}

std::vector<std::string> layOut(const std::vector<std::string> &lines, Room space,
                                bool countHidden) {
  std::vector<std::string> rows;
  if (space.rows <= 0 || space.columns <= 0)
    return rows;
  const size_t limit = size_t(space.rows);
  // Rows until one more than fits, so it is known whether all of them fit; `ends` holds the
  // row count at the end of each line that went in whole.
  std::vector<size_t> ends;
  for (const std::string &line : lines) {
    for (std::string &row : wrap(printable(line), space.columns)) {
      if (rows.size() > limit)
        break;
      rows.push_back(std::move(row));
    }
    if (rows.size() > limit)
      break;
    ends.push_back(rows.size());
  }
  if (rows.size() <= limit)
    return rows;
  if (!countHidden || limit < 2) {
    rows.resize(limit);
    return rows;
  }
  // The note takes the last row; a line cut short by it counts as not shown.
  rows.resize(limit - 1);
  const size_t shownWhole = size_t(std::count_if(ends.begin(), ends.end(),
                                                 [&](size_t end) { return end <= rows.size(); }));
  const size_t hidden = lines.size() - shownWhole;
  std::string note = "... " + std::to_string(hidden) +
                     (hidden == 1 ? " more line on the console" : " more lines on the console");
  while (note.size() > 1 && textWidth(note) > space.columns)
    note.pop_back();
  rows.push_back(note);
  return rows;
}

} // namespace panel_layout
