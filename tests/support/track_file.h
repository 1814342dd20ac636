// Track files as the player writes and reads them: a little-endian key count, then per key
// its row, the bits of its value and its type. Tests write them to serve a device before the
// editor answers and compare them with what a save wrote.
#pragma once

#include "bytes.h"

#include <string>
#include <vector>

namespace test_support {

struct TrackKey {
  int32_t row;
  float value;
  uint8_t type; // 0 step, 1 linear, 2 smooth, 3 ramp
};

Bytes trackFileBytes(const std::vector<TrackKey> &keys);

// Writes the file at `path`; false when it cannot be written.
bool writeTrackFile(const std::string &path, const std::vector<TrackKey> &keys);

} // namespace test_support
