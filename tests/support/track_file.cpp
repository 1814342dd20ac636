// The track-file writer of track_file.h.
#include "track_file.h"

#include "temp_dir.h"

namespace test_support {

// Builds the file in memory, then writes it whole: 4 bytes of count and 9 per key, so two keys
// take 22 bytes and none take 4.
Bytes trackFileBytes(const std::vector<TrackKey> &keys) {
  Bytes bytes;
  put32le(bytes, uint32_t(keys.size()));
  for (const TrackKey &key : keys) {
    put32le(bytes, uint32_t(key.row));
    put32le(bytes, floatBits(key.value));
    bytes.push_back(key.type);
  }
  return bytes;
}

bool writeTrackFile(const std::string &path, const std::vector<TrackKey> &keys) {
  return writeFile(path, textOf(trackFileBytes(keys)));
}

} // namespace test_support
