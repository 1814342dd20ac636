// Laying text out for the authoring panels, without a window: lines wrapped at the panel's
// width (between words where the line has spaces), cut to the rows that fit its height, and
// a last row that says how many lines did not fit. Widths are the panel font's, in font pixels.
#pragma once

#include <string>
#include <vector>

namespace panel_layout {

// Font pixels per text row, and around the text on every side, at scale 1.
constexpr int LINE_HEIGHT = 12;
constexpr int MARGIN = 4;

// `text` as the font draws it: printable ASCII, anything else as '?'.
std::string printable(const std::string &text);

// The width of printable `text` in font pixels.
int textWidth(const std::string &text);

// What a panel of `width` x `height` window pixels holds at `scale` window pixels per font
// pixel: the text's width in font pixels and the number of rows (0 or less: nothing fits).
struct Room {
  int columns = 0;
  int rows = 0;
};
Room room(int width, int height, int scale);

// `preferred`, or the largest smaller scale (down to 1) at which `rows` rows fit the area.
int fittingScale(int preferred, int width, int height, int rows = 1);

// `lines` laid out in `space`: each wrapped to rows of at most `space.columns` font pixels,
// continued rows indented by two spaces; a word wider than a row is split. At most
// `space.rows` rows: the lines come in order, so the first are the ones kept. With
// `countHidden`, when not every line fits whole, the last row kept says how many do not and
// where they are ("... 3 more lines on the console"). Characters the font lacks become '?'.
std::vector<std::string> layOut(const std::vector<std::string> &lines, Room space,
                                bool countHidden);

} // namespace panel_layout
