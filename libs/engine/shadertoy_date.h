// Shadertoy's iDate: the local date and time now, or a fixed date for exports that must not
// depend on when they run.
#pragma once

#include <array>

// The year, the month counted from 0, the day of the month, and the seconds since midnight,
// for the local time now.
std::array<float, 4> localDate();
// iDate in an export, where nothing may depend on when it runs: 1 January 2000, the seconds of
// the day being the frame's time.
std::array<float, 4> exportDate(double time);
