// The curve view's thinning: straight stretches collapse to their ends, and every sample
// dropped stays within the tolerance of the line drawn in its place.
#include "curve_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using editor_app::thinCurve;

// Samples x = f(y) two to a pixel row, as the curve view does.
std::vector<ImVec2> sampled(const std::function<float(float)> &f, int count) {
  std::vector<ImVec2> points;
  for (int i = 0; i < count; ++i)
    points.push_back({f(i * 0.5f), 100.0f + i * 0.5f});
  return points;
}

// How far, across, the farthest sample lies from the thinned line at its height.
float worstMiss(const std::vector<ImVec2> &samples, const std::vector<ImVec2> &line) {
  float worst = 0;
  size_t segment = 0;
  for (const ImVec2 &p : samples) {
    while (segment + 2 < line.size() && line[segment + 1].y < p.y)
      ++segment;
    const ImVec2 a = line[segment], b = line[segment + 1];
    const float x = a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y);
    worst = std::max(worst, std::fabs(x - p.x));
  }
  return worst;
}

TEST(CurvePoints, KeepsTheEndsAndBendsAndDropsOnlyWhatLiesOnTheLine) {
  const float pi = 3.14159265f;
  const struct {
    const char *name;
    std::function<float(float)> f;
    size_t mostKept; // what thinning must get the 1300 samples down to at least
  } cases[] = {
      {"flat track", [](float) { return 110.0f; }, 2},
      {"linear ramp", [](float y) { return 10.0f + y * 0.3f; }, 2},
      {"step at a key", [](float y) { return y < 300 ? 20.0f : 200.0f; }, 4},
      {"ramp then flat", [](float y) { return std::min(y, 200.0f); }, 3},
      {"sine over the view", [pi](float y) { return 110.0f + 100.0f * std::sin(y * 2 * pi / 650.0f); }, 200},
      {"saw of one pixel rows", [](float y) { return std::fmod(y, 1.0f) * 40.0f; }, 1300},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ImVec2> samples = sampled(c.f, 1300);
    const std::vector<ImVec2> line = thinCurve(samples, 0.25f);
    ASSERT_GE(line.size(), 2u);
    EXPECT_LE(line.size(), c.mostKept);
    EXPECT_EQ(line.front().y, samples.front().y);
    EXPECT_EQ(line.back().y, samples.back().y);
    EXPECT_EQ(line.back().x, samples.back().x);
    EXPECT_LE(worstMiss(samples, line), 0.25f + 1e-3f);
  }
}

TEST(CurvePoints, LeavesTooShortALineAlone) {
  EXPECT_TRUE(thinCurve({}, 0.25f).empty());
  const std::vector<ImVec2> two{{1, 1}, {5, 2}};
  const std::vector<ImVec2> kept = thinCurve(two, 0.25f);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].x, 5.0f);
}

} // namespace
