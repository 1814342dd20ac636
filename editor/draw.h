// Drawing the editor's frame with ImGui: the tracker grid, the curve view, the status line,
// menus and popups. Only the visible rows and columns are drawn, so the cost of a frame does
// not grow with the number of keys.
#pragma once

#include "keymap.h"
#include "session.h"

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

namespace editor_app {

// The whole frame, between ImGui::NewFrame and ImGui::Render: performs the key presses,
// then draws. Fills the main viewport.
void drawFrame(Session &s, const std::vector<KeyPress> &presses);

// Parts of the frame, each drawn into the given screen rectangle of the current window.
void drawGrid(Session &s, ImVec2 origin, ImVec2 size);
void drawCurve(Session &s, ImVec2 origin, ImVec2 size);
std::string statusText(const Session &s);

// The status line laid into lines no wider than `width`, as `measure` gives a text's width:
// its parts (between "  |  ") fill a line in order and a part that does not fit starts the
// next one whole; a part wider than a line alone is broken at its spaces (or, without one,
// where the line is full). Nothing is left out.
std::vector<std::string> statusLines(const std::string &status, float width,
                                     const std::function<float(const std::string &)> &measure);

// The screen position of the middle of a cell (column, row) and of a column's group header,
// as the last frame drew them: where a click lands on that cell.
ImVec2 cellCentre(const Session &s, editor::Cursor cell);
ImVec2 groupHeaderAt(const Session &s, int column);

// Grid metrics shared by the grid and the curve view, which line up row for row.
float rowHeight();
float headerHeight();

// How a row is shaded: every RPB rows a beat, every four beats a bar.
enum class RowShade { None, Beat, Bar };
RowShade rowShade(const editor::Document &doc, int row);

// The colour of an interpolation's bar in the grid and of its curve segments.
ImU32 interpolationColour(key_type type);

} // namespace editor_app
