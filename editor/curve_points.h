// Thins the curve view's polyline before it is drawn: a software OpenGL pays for every
// segment, and most of a track's curve is straight (flat or linear between keys).
#pragma once

#include <imgui.h>

#include <vector>

namespace editor_app {

// The points of `points` (a curve sampled top to bottom, y strictly rising) that are needed
// to draw it: the first, the last, and those where it bends. Every point dropped lies within
// `tolerance` pixels, across, of the segment drawn in its place.
std::vector<ImVec2> thinCurve(const std::vector<ImVec2> &points, float tolerance);

} // namespace editor_app
