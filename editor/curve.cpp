// The curve view: the current track's value over the rows in view, drawn beside the grid
// and lined up with it row for row. Values come from the sync library's own evaluation, so
// the curve is what the player computes.
#include "curve_points.h"
#include "draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace editor_app {

void drawCurve(Session &s, ImVec2 origin, ImVec2 size) {
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImVec2 end{origin.x + size.x, origin.y + size.y};
  dl->AddRectFilled(origin, end, IM_COL32(20, 20, 24, 255));
  const int index = s.model.currentTrack();
  if (index < 0 || size.x < 20 || size.y < headerHeight() + 4)
    return;
  const editor::Track &track = s.model.document().tracks[index];
  dl->PushClipRect(origin, end, true);
  dl->AddText({origin.x + 4, origin.y}, IM_COL32(220, 220, 220, 255), track.name().c_str());

  const float top = origin.y + headerHeight(), h = rowHeight();
  const int firstRow = s.view.topRow;
  const double lastRow = firstRow + (end.y - top) / h;
  // Two samples per pixel row; the view's range is the values on screen, never flat.
  std::vector<ImVec2> points;
  std::vector<double> values;
  for (float y = top; y <= end.y; y += 0.5f) {
    values.push_back(track.value(firstRow + (y - top) / h));
    points.push_back({0.0f, y});
  }
  double low = *std::min_element(values.begin(), values.end());
  double high = *std::max_element(values.begin(), values.end());
  if (high - low < 1e-6) {
    low -= 1.0;
    high += 1.0;
  }
  const float left = origin.x + 6, width = size.x - 12;
  auto xOf = [&](double v) { return left + float((v - low) / (high - low)) * width; };
  for (size_t i = 0; i < points.size(); ++i)
    points[i].x = xOf(values[i]);
  if (low < 0 && high > 0)
    dl->AddLine({xOf(0), top}, {xOf(0), end.y}, IM_COL32(255, 255, 255, 40));
  // A quarter pixel off is not seen in a line 1.5 pixels wide; the thousand segments of a
  // flat track are (each is several triangles for the renderer to set up).
  const std::vector<ImVec2> line = thinCurve(points, 0.25f);
  dl->AddPolyline(line.data(), int(line.size()), IM_COL32(240, 240, 240, 255), 0, 1.5f);

  for (int k = track.lowerBound(firstRow); k < track.keyCount() && track.key(k).row <= lastRow; ++k) {
    const track_key &key = track.key(k);
    const float y = top + float(key.row - firstRow) * h;
    dl->AddCircleFilled({xOf(key.value), y}, 3.0f, interpolationColour(key.type));
  }
  char range[64];
  std::snprintf(range, sizeof range, "%.4g .. %.4g", low, high);
  dl->AddText({origin.x + 4, origin.y + h}, IM_COL32(130, 130, 130, 255), range);
  dl->PopClipRect();
}

} // namespace editor_app
