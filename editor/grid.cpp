// The tracker grid: group headers and track names on top, then one line per row with its
// number, the waveform, and per track the key's value and a bar showing how the value moves
// to the next key. Rows and columns outside the window are never looked at.
#include "draw.h"

#include "editor/float_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace editor_app {

namespace {

// Widths are in pixels. COLUMN_WIDTH is both the drawing step and the divisor that turns a mouse
// position back into a column, so drawing and hit testing change together.
const float ROW_NUMBER_WIDTH = 56.0f;
const float WAVEFORM_WIDTH = 64.0f;
const float COLUMN_WIDTH = 86.0f;
const float BAR_WIDTH = 4.0f;

const ImU32 BEAT_SHADE = IM_COL32(255, 255, 255, 12);
const ImU32 BAR_SHADE = IM_COL32(255, 255, 255, 30);
const ImU32 SEPARATOR = IM_COL32(255, 255, 255, 28);
const ImU32 TEXT = IM_COL32(220, 220, 220, 255);
const ImU32 DIM_TEXT = IM_COL32(130, 130, 130, 255);
const ImU32 SELECTION = IM_COL32(80, 120, 220, 70);
const ImU32 CURSOR = IM_COL32(255, 210, 80, 255);
const ImU32 CURSOR_ROW = IM_COL32(255, 210, 80, 48); // the cursor's whole row
const ImU32 PLAY_ROW = IM_COL32(80, 230, 120, 90);
const ImU32 BOOKMARK = IM_COL32(230, 90, 200, 255);
const ImU32 WAVE = IM_COL32(110, 170, 230, 200);
const ImU32 MUTED = IM_COL32(150, 40, 40, 255); // a muted track's header

// The geometry of one frame, filled once by drawGrid and then shared by the mouse handling and the
// drawing, so a click lands on the cell that is drawn there. The view may scroll while the mouse
// is handled; this copy keeps the old first row until the next frame.
struct Layout {
  ImVec2 origin;     // top left of the grid area
  float gridTop;     // y of the first row
  float columnsLeft; // x of the first track column
  float bottom, right;
  int firstRow, rows, firstColumn, columns;

  // Takes a double so that positions between two rows work too. With firstRow 10 and rows 17
  // pixels high, row 12 lies 34 pixels below gridTop; a row above the window gives a y less than
  // gridTop, which callers clamp or skip.
  float rowY(double row) const { return gridTop + float(row - firstRow) * rowHeight(); }
  float columnX(int column) const { return columnsLeft + float(column - firstColumn) * COLUMN_WIDTH; }
};

// Counts a waveform that is still loading as shown, so the column keeps its place and the tracks
// do not jump sideways once decoding ends. The null test here also covers drawWaveform, which
// dereferences the pointer without a check.
bool waveformShown(const Session &s) {
  return s.waveform != nullptr && (s.waveform->ready() || s.waveform->loading());
}

// Scrolls just enough to show the cursor, and only when the cursor moved, so the mouse
// wheel can look elsewhere meanwhile.
void fitToCursor(Session &s) {
  View &v = s.view;
  const editor::Cursor c = s.model.cursor();
  if (c == v.shownCursor)
    return;
  // Remembered before any scrolling: until the cursor moves again, later frames return early above
  // and leave the scroll position alone.
  v.shownCursor = c;
  // Following a playing player, its row stays in the middle, so the coming keys show.
  const bool following = s.server != nullptr && s.server->playing() && s.server->following() &&
                         s.server->connectedPlayers() > 0;
  // Centring puts a cursor at row 100 in a window of 20 rows at topRow 90. Otherwise the view
  // moves by the least amount: with topRow 10 and 20 visible rows, a cursor at row 30 is one row
  // too low and topRow becomes 11.
  if (following)
    v.topRow = std::max(0, c.row - v.visibleRows / 2);
  else if (c.row < v.topRow)
    v.topRow = c.row;
  else if (c.row >= v.topRow + v.visibleRows)
    v.topRow = c.row - v.visibleRows + 1;
  if (c.column < v.leftColumn)
    v.leftColumn = c.column;
  else if (c.column >= v.leftColumn + v.visibleColumns)
    v.leftColumn = c.column - v.visibleColumns + 1;
}

// Turns the mouse into cursor moves: a click places the cursor (Shift+click extends the
// selection), a drag selects a block, the wheel scrolls, a click on a group header folds it.
void handleMouse(Session &s, const Layout &l) {
  // The hover and click queries refer to the last submitted ImGui item, so this has to run right
  // after drawGrid's invisible button, before another item is added.
  ImGuiIO &io = ImGui::GetIO();
  const bool hovered = ImGui::IsItemHovered();
  if (hovered && io.MouseWheel != 0.0f)
    s.view.topRow = std::max(0, s.view.topRow - int(io.MouseWheel * 4.0f));
  const ImVec2 m = io.MousePos;
  // These rectangles were stored by drawFoldedHeaders in the previous frame, which is what the
  // user saw when clicking. They are tested first because they lie past the last column, where the
  // column test below would discard the click.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
    for (const View::FoldedHeader &h : s.view.foldedHeaders)
      if (m.x >= h.left && m.x < h.right && m.y >= h.top && m.y < h.bottom) {
        s.model.setFolded(h.group, false);
        return;
      }
  // floor and not a plain cast, which rounds towards zero: 20 pixels left of the first column is
  // -0.23 columns, and a cast would turn that into the first column instead of the one before it.
  const int column = l.firstColumn + int(std::floor((m.x - l.columnsLeft) / COLUMN_WIDTH));
  const int row = l.firstRow + int(std::floor((m.y - l.gridTop) / rowHeight()));
  const bool inColumns = m.x >= l.columnsLeft && column < s.model.columnCount();
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && inColumns) {
    // A click on the headers never starts a drag or moves the cursor. The upper of the two header
    // lines folds the group, the lower one with the track names does nothing.
    if (m.y < l.gridTop) {
      const int track = s.model.column(column);
      const std::string group = track >= 0 ? editor::groupOf(s.model.document().tracks[track].name()) : "";
      if (!group.empty() && m.y < l.origin.y + rowHeight())
        s.model.setFolded(group, true);
      return;
    }
    // Set just for a press on a cell, so a drag that began on a header or outside the columns
    // selects nothing. It stays set until the button is released, even when the pointer leaves the
    // grid.
    s.view.dragging = true;
    s.model.setCursor({column, std::max(0, row)}, io.KeyShift);
    return;
  }
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
    s.view.dragging = false;
  if (s.view.dragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && m.y >= l.gridTop) {
    // The inner max keeps the upper bound at 0 when there are no columns, since std::clamp needs
    // its bounds in order. The row has no upper limit here, so dragging below the window moves the
    // cursor out of sight and fitToCursor scrolls after it in the next frame.
    const int clamped = std::clamp(column, 0, std::max(0, s.model.columnCount() - 1));
    const editor::Cursor to{clamped, std::max(0, row)};
    if (!(to == s.model.cursor()))
      s.model.setCursor(to, true);
  }
}

void drawRowsBackground(const Session &s, const Layout &l, ImDrawList *dl) {
  const auto &bookmarks = s.model.document().bookmarks;
  char number[16];
  for (int r = l.firstRow; r < l.firstRow + l.rows; ++r) {
    const float y = l.rowY(r);
    const RowShade shade = rowShade(s.model.document(), r);
    if (shade != RowShade::None)
      dl->AddRectFilled({l.origin.x, y}, {l.right, y + rowHeight()}, shade == RowShade::Bar ? BAR_SHADE : BEAT_SHADE);
    std::snprintf(number, sizeof number, "%6d", r);
    const bool marked = bookmarks.count(r) != 0;
    // A bookmark's colour wins over the shading; otherwise beat and bar rows get the brighter
    // number.
    dl->AddText({l.origin.x + 4, y}, marked ? BOOKMARK : (shade != RowShade::None ? TEXT : DIM_TEXT), number);
  }
}

void drawWaveform(const Session &s, const Layout &l, ImDrawList *dl) {
  const float left = l.origin.x + ROW_NUMBER_WIDTH, mid = left + WAVEFORM_WIDTH * 0.5f;
  if (!s.waveform->ready()) {
    dl->AddText({left + 2, l.gridTop}, DIM_TEXT, "decoding");
    return;
  }
  const editor::Document &doc = s.model.document();
  const float h = rowHeight();
  // One line per pixel row of the column, from the samples the pixel spans.
  for (float y = l.gridTop; y < l.bottom; y += 1.0f) {
    // Each pixel covers 1/h of a row and starts where the one above ended, so no samples fall
    // between two lines. With rows 20 pixels high, the pixel 30 below gridTop spans rows 1.5 to
    // 1.55 past firstRow. Rows become seconds through the document because the waveform knows
    // time, not rows.
    const double row0 = l.firstRow + (y - l.gridTop) / h, row1 = row0 + 1.0 / h;
    float low, high;
    if (!s.waveform->peak(doc.rowSeconds(row0), doc.rowSeconds(row1), low, high))
      continue;
    // Half the column less a 2 pixel margin, which is 30 pixels for an amplitude of 1. The extra
    // pixel at the line's end below keeps a silent stretch visible as a thin line.
    const float half = WAVEFORM_WIDTH * 0.5f - 2.0f;
    dl->AddLine({mid + low * half, y}, {mid + high * half + 1.0f, y}, WAVE);
  }
}

void drawTrack(const Session &s, const Layout &l, int column, ImDrawList *dl) {
  const int index = s.model.column(column);
  if (index < 0)
    return;
  const editor::Track &track = s.model.document().tracks[index];
  const float x = l.columnX(column);
  const int last = l.firstRow + l.rows; // first row past the window
  dl->AddLine({x, l.origin.y}, {x, l.bottom}, SEPARATOR);

  // The key governing the first visible row starts the bars; then every key in view.
  int k = track.lowerBound(l.firstRow);
  if (k > 0 && (k == track.keyCount() || track.key(k).row > l.firstRow))
    --k;
  char text[32];
  for (; k < track.keyCount() && track.key(k).row < last; ++k) {
    const track_key &key = track.key(k);
    if (k + 1 < track.keyCount()) {
      const float top = std::max(l.gridTop, l.rowY(key.row));
      const float end = std::min(l.bottom, l.rowY(track.key(k + 1).row));
      if (end > top)
        dl->AddRectFilled({x + 2, top}, {x + 2 + BAR_WIDTH, end}, interpolationColour(key.type));
    }
    if (key.row >= l.firstRow) {
      // The value as the project keeps it when the column has room, else four digits.
      const std::string exact = editor::shortestFloat(key.value);
      if (ImGui::CalcTextSize(exact.c_str()).x <= COLUMN_WIDTH - 12.0f)
        std::snprintf(text, sizeof text, "%s", exact.c_str());
      else
        std::snprintf(text, sizeof text, "%.4g", double(key.value));
      dl->AddText({x + 10, l.rowY(key.row)}, track.muted() ? DIM_TEXT : TEXT, text);
    }
  }
}

void drawHeaders(const Session &s, const Layout &l, ImDrawList *dl) {
  const auto &tracks = s.model.document().tracks;
  const float h = rowHeight();
  std::string previousGroup;
  for (int c = l.firstColumn; c < l.firstColumn + l.columns; ++c) {
    const int index = s.model.column(c);
    if (index < 0)
      break;
    const std::string &name = tracks[index].name();
    const std::string group = editor::groupOf(name);
    const float x = l.columnX(c);
    // The label is repeated on the leftmost visible column, so a group whose first tracks are
    // scrolled away still shows its name and can be folded.
    if (!group.empty() && (group != previousGroup || c == l.firstColumn)) {
      dl->AddRectFilled({x + 1, l.origin.y}, {x + COLUMN_WIDTH - 1, l.origin.y + h}, IM_COL32(70, 70, 110, 255));
      dl->AddText({x + 4, l.origin.y}, TEXT, ("[-] " + group).c_str());
    } else if (!group.empty()) {
      // Starts 2 pixels further left than the labelled box, exactly where the previous column's
      // box ended, so the columns of one group read as one strip.
      dl->AddRectFilled({x - 1, l.origin.y}, {x + COLUMN_WIDTH - 1, l.origin.y + h}, IM_COL32(70, 70, 110, 255));
    }
    previousGroup = group;
    // A muted track says so on a red header: the players see it without keys.
    const bool muted = tracks[index].muted();
    // Takes the group's length off the front of the name, as the line above already shows that
    // part.
    const std::string shown = (muted ? "MUTE " : "") + (group.empty() ? name : name.substr(group.size()));
    const bool current = c == s.model.cursor().column;
    if (muted)
      dl->AddRectFilled({x + 1, l.origin.y + h}, {x + COLUMN_WIDTH - 1, l.gridTop - 1}, MUTED);
    // Cuts a long name at the column's edge so that it does not run into its neighbour.
    dl->PushClipRect({x, l.origin.y}, {x + COLUMN_WIDTH - 2, l.gridTop}, true);
    dl->AddText({x + 4, l.origin.y + h}, current ? CURSOR : TEXT, shown.c_str());
    dl->PopClipRect();
  }
}

// Folded groups have no columns; their labels after the last column unfold them on a click.
void drawFoldedHeaders(Session &s, const Layout &l, ImDrawList *dl) {
  // Rebuilt on every draw, as the positions depend on the scroll position and on which groups are
  // folded. handleMouse reads the list in the next frame, so it must not be cleared before the
  // mouse has been handled.
  s.view.foldedHeaders.clear();
  float x = l.columnX(l.firstColumn + l.columns) + 6.0f;
  for (const editor::Group &g : s.model.groups()) {
    if (g.name.empty() || !s.model.folded(g.name))
      continue;
    const std::string label = "[+] " + g.name;
    const float width = ImGui::CalcTextSize(label.c_str()).x + 8.0f;
    dl->AddRectFilled({x, l.origin.y}, {x + width, l.origin.y + rowHeight()}, IM_COL32(70, 70, 110, 255));
    dl->AddText({x + 4, l.origin.y}, TEXT, label.c_str());
    s.view.foldedHeaders.push_back({g.name, x, x + width, l.origin.y, l.origin.y + rowHeight()});
    x += width + 4.0f;
  }
}

void drawSelectionAndCursor(const Session &s, const Layout &l, ImDrawList *dl) {
  editor::Cursor first, last;
  s.model.selectedBlock(first, last);
  if (s.model.selection().active) {
    // The block includes its last row and column, hence the + 1: rows 4 to 6 cover three row
    // heights. Clamping to the window turns a block that is wholly out of view into an empty or
    // reversed rectangle, which the test below drops.
    const float x0 = std::max(l.columnsLeft, l.columnX(first.column));
    const float x1 = std::min(l.right, l.columnX(last.column + 1));
    const float y0 = std::max(l.gridTop, l.rowY(first.row)), y1 = std::min(l.bottom, l.rowY(last.row + 1));
    if (x1 > x0 && y1 > y0)
      dl->AddRectFilled({x0, y0}, {x1, y1}, SELECTION);
  }
  const editor::Cursor c = s.model.cursor();
  const float x = l.columnX(c.column), y = l.rowY(c.row);
  if (y >= l.gridTop && y < l.bottom && x >= l.columnsLeft && x < l.right) {
    dl->AddRect({x + 1, y}, {x + COLUMN_WIDTH - 1, y + rowHeight()}, CURSOR);
    if (!s.view.entry.empty()) {
      dl->AddRectFilled({x + 8, y + 1}, {x + COLUMN_WIDTH - 2, y + rowHeight() - 1}, IM_COL32(40, 40, 40, 255));
      dl->AddText({x + 10, y}, CURSOR, (s.view.entry + "_").c_str());
    }
  }
}

// The cursor's row across the whole grid, playing or paused, so the row the author works on
// (and, following a player, the row it plays) reads at a glance beside any column.
void drawCursorRow(const Session &s, const Layout &l, ImDrawList *dl) {
  const int row = s.model.cursor().row;
  if (row < l.firstRow || row >= l.firstRow + l.rows)
    return;
  const float y = l.rowY(row);
  dl->AddRectFilled({l.origin.x, y}, {l.right, y + rowHeight()}, CURSOR_ROW);
}

void drawPlayerRows(const Session &s, const Layout &l, ImDrawList *dl) {
  if (s.server == nullptr)
    return;
  for (const editor::PlayerStatus &p : s.server->players()) {
    if (p.dropped || !p.reportedRow || p.row < l.firstRow || p.row >= l.firstRow + l.rows)
      continue;
    const float y = l.rowY(p.row);
    dl->AddRectFilled({l.origin.x, y}, {l.right, y + rowHeight()}, PLAY_ROW);
  }
}

} // namespace

// Uses the positions that the last drawGrid call stored in the view, so it needs one draw first
// and follows later scrolling through leftColumn and topRow. It does not check that the cell is
// visible. With leftColumn 2, column 3 is centred 1.5 * 86 = 129 pixels right of columnsLeft.
ImVec2 cellCentre(const Session &s, editor::Cursor cell) {
  const View &v = s.view;
  return {v.columnsLeft + (float(cell.column - v.leftColumn) + 0.5f) * COLUMN_WIDTH,
          v.gridTop + (float(cell.row - v.topRow) + 0.5f) * rowHeight()};
}

ImVec2 groupHeaderAt(const Session &s, int column) {
  const View &v = s.view;
  return {v.columnsLeft + (float(column - v.leftColumn) + 0.5f) * COLUMN_WIDTH, v.headerTop + 0.5f * rowHeight()};
}

float rowHeight() { return ImGui::GetTextLineHeight() + 2.0f; }
float headerHeight() { return 2.0f * rowHeight() + 2.0f; }

RowShade rowShade(const editor::Document &doc, int row) {
  // Keeps the remainders below from dividing by zero. With 8 rows per beat, row 8 is a beat and
  // row 32 a bar, since a bar counts four beats; row 0 is a bar too.
  const int rpb = std::max(1, doc.rpb);
  if (row % (rpb * 4) == 0)
    return RowShade::Bar;
  return row % rpb == 0 ? RowShade::Beat : RowShade::None;
}

ImU32 interpolationColour(key_type type) {
  switch (type) {
  case KEY_LINEAR: return IM_COL32(80, 160, 255, 255);
  case KEY_SMOOTH: return IM_COL32(110, 220, 120, 255);
  case KEY_RAMP: return IM_COL32(255, 160, 60, 255);
  default: return IM_COL32(120, 120, 120, 255);
  }
}

void drawGrid(Session &s, ImVec2 origin, ImVec2 size) {
  View &v = s.view;
  const float waveform = waveformShown(s) ? WAVEFORM_WIDTH : 0.0f;
  Layout l;
  l.origin = origin;
  l.gridTop = origin.y + headerHeight();
  l.columnsLeft = origin.x + ROW_NUMBER_WIDTH + waveform;
  l.bottom = origin.y + size.y;
  l.right = origin.x + size.x;
  v.visibleRows = std::max(1, int((l.bottom - l.gridTop) / rowHeight()));
  v.visibleColumns = std::max(1, int((l.right - l.columnsLeft) / COLUMN_WIDTH));
  fitToCursor(s);
  v.leftColumn = std::clamp(v.leftColumn, 0, std::max(0, s.model.columnCount() - 1));
  v.topRow = std::clamp(v.topRow, 0, editor::kMaxRow);
  l.firstRow = v.topRow;
  l.rows = v.visibleRows + 1; // the last one may show in part
  l.firstColumn = v.leftColumn;
  v.columnsLeft = l.columnsLeft;
  v.gridTop = l.gridTop;
  v.headerTop = origin.y;
  l.columns = std::min(v.visibleColumns + 1, std::max(0, s.model.columnCount() - v.leftColumn));

  ImGui::SetCursorScreenPos(origin);
  ImGui::InvisibleButton("grid", {std::max(1.0f, size.x), std::max(1.0f, size.y)});
  handleMouse(s, l);

  ImDrawList *dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(origin, {l.right, l.bottom}, true);
  drawHeaders(s, l, dl);
  drawFoldedHeaders(s, l, dl);
  dl->PushClipRect({origin.x, l.gridTop}, {l.right, l.bottom}, true);
  drawRowsBackground(s, l, dl);
  drawCursorRow(s, l, dl);
  drawPlayerRows(s, l, dl);
  if (waveform > 0)
    drawWaveform(s, l, dl);
  dl->PushClipRect({l.columnsLeft, l.gridTop}, {l.right, l.bottom}, true);
  drawSelectionAndCursor(s, l, dl);
  for (int c = l.firstColumn; c < l.firstColumn + l.columns; ++c)
    drawTrack(s, l, c, dl);
  dl->PopClipRect();
  dl->PopClipRect();
  dl->PopClipRect();
  if (s.model.columnCount() == 0)
    dl->AddText({l.columnsLeft + 8, l.gridTop + 8}, DIM_TEXT,
                "no tracks yet: start a player, its tracks appear here as it asks for them (or Ctrl+T adds one)");
}

} // namespace editor_app
