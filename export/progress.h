// The exporter's progress line (rewritten in place on a terminal) and its closing summary.
#pragma once

#include <cstdint>
#include <string>

namespace video_export {

// "frame 120/1440   8%  45.2 fps  0:29 left" after `done` of `total` frames in `elapsed`
// seconds; the rate and the time left are left out until a frame is done.
std::string progressLine(int64_t done, int64_t total, double elapsed);

// The summary's frames per second for `frames` in `seconds`: a whole number from 10 on, one
// decimal below ("0.9"), so a slow export does not read as 0; "0" for no time at all.
std::string fpsText(int64_t frames, double seconds);

// "m:ss" (or "h:mm:ss" from an hour on), rounded up to the second.
std::string clock(double seconds);

} // namespace video_export
