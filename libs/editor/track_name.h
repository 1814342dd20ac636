// The rule every track name meets before it enters the editor, whatever brought it (a
// player's request, the project file, an imported file name, the demo's configuration, the
// author): the sync library's rule, so the editor and the players take the same names.
#pragma once

#include <cstddef>
#include <string>

#include "sync/track_name.h"

namespace editor {

constexpr size_t kMaxEncodedTrackName = SYNC_MAX_ENCODED_TRACK_NAME;

// See sync_check_track_name: false with the reason when `name` is refused.
inline bool checkTrackName(const std::string &name, std::string &reason)
{
  return sync_check_track_name(name, reason);
}

} // namespace editor
