// Track files as the player and the editor read them: any bytes are either taken as a
// track whose rows ascend and whose types are known, or refused with the track left empty;
// a taken track written again reads back key for key.
#include "fuzz_input.h"

#include "sync/track.h"
#include "sync/track_file.h"

#include <cstdlib>
#include <cstring>

namespace {

void freeKeys(sync_track &t) {
  std::free(t.keys);
  t.keys = nullptr;
  t.key_count = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::writeInput("sync_t.track", data, size);
  const std::string base = "sync";

  char name[] = "t";
  sync_track track = {name, nullptr, 0};
  const int read = sync_read_track_file(base.c_str(), &track);
  if (read != 0) {
    fuzz::require(track.key_count == 0 && track.keys == nullptr, "a refused file leaves no key");
    return 0;
  }
  for (int i = 0; i < track.key_count; ++i) {
    fuzz::require(track.keys[i].type >= KEY_STEP && track.keys[i].type < KEY_TYPE_COUNT,
                  "every key's type is known");
    fuzz::require(i == 0 || track.keys[i - 1].row < track.keys[i].row, "rows ascend");
  }

  char againName[] = "again";
  sync_track again = {againName, nullptr, 0};
  sync_track written = {againName, track.keys, track.key_count};
  fuzz::require(sync_write_track_file(base.c_str(), &written) == 0, "a taken track is written");
  fuzz::require(sync_read_track_file(base.c_str(), &again) == 0, "a written track reads back");
  fuzz::require(again.key_count == track.key_count, "the same number of keys reads back");
  for (int i = 0; i < track.key_count; ++i) {
    fuzz::require(again.keys[i].row == track.keys[i].row && again.keys[i].type == track.keys[i].type &&
                      std::memcmp(&again.keys[i].value, &track.keys[i].value, sizeof(float)) == 0,
                  "every key reads back as written");
  }
  freeKeys(track);
  freeKeys(again);
  return 0;
}
