// Curve thinning: from each kept point, the run goes on while one straight segment can pass
// within the tolerance of every point in it (the slopes allowed narrow point by point), so
// the work is one pass over the samples.
#include "curve_points.h"

#include <algorithm>

namespace editor_app {

std::vector<ImVec2> thinCurve(const std::vector<ImVec2> &points, float tolerance) {
  if (points.size() <= 2)
    return points;
  std::vector<ImVec2> kept{points.front()};
  size_t anchor = 0;
  float low = -1e30f, high = 1e30f; // slopes dx/dy from the anchor that pass every point so far
  for (size_t i = anchor + 1; i < points.size(); ++i) {
    const ImVec2 a = points[anchor], p = points[i];
    const float dy = p.y - a.y;
    const float slope = (p.x - a.x) / dy;
    if (slope < low || slope > high) {
      // p cannot join the run: the run ends at the point before it, which starts the next.
      anchor = i - 1;
      kept.push_back(points[anchor]);
      low = -1e30f;
      high = 1e30f;
      --i; // measure p again from the new anchor
      continue;
    }
    low = std::max(low, (p.x - tolerance - a.x) / dy);
    high = std::min(high, (p.x + tolerance - a.x) / dy);
  }
  kept.push_back(points.back());
  return kept;
}

} // namespace editor_app
