// Track names from anywhere (a player's request, a project, a configuration): the editor's
// rule takes a name only when its file name stays inside the demo's directory, and the
// escape that makes the file name decodes back to the very name.
#include "fuzz_input.h"

#include "editor/track_name.h"
#include "sync/track_file.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string name(reinterpret_cast<const char *>(data), size);
  std::string reason;
  const bool taken = editor::checkTrackName(name, reason);
  fuzz::require(taken == reason.empty(), "a refusal always has a reason, a name taken none");
  if (!taken)
    return 0;
  fuzz::require(name.find('\0') == std::string::npos, "a name taken holds no NUL");

  char path[260];
  sync_track_file_path("sync", name.c_str(), path);
  const std::string file(path);
  fuzz::require(file.rfind("sync_", 0) == 0, "the file keeps the base's prefix");
  fuzz::require(file.size() > 6 && file.compare(file.size() - 6, 6, ".track") == 0,
                "the file name ends in .track, whole");
  fuzz::require(file.find("/../") == std::string::npos && file.find("/./") == std::string::npos,
                "the file name climbs out of no folder");

  const std::string encoded = file.substr(5, file.size() - 11);
  char decoded[1024];
  fuzz::require(sync_decode_track_name(encoded.c_str(), decoded, sizeof decoded) == 0,
                "the file name decodes");
  fuzz::require(name == decoded, "the file name decodes back to the name");
  return 0;
}
