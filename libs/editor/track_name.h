// The rule every track name meets before it enters the editor, whatever brought it (a
// player's request, the project file, an imported file name, the author): a name is data
// that becomes one file name inside the demo's directory, never a path of its own choosing.
#pragma once

#include <cstddef>
#include <string>

namespace editor {

// The longest escaped name whose track file "sync_<escaped>.track" still fits the track-file
// naming's 259 characters without being cut (a cut name would share its file with others).
constexpr size_t kMaxEncodedTrackName = 259 - 5 - 6;

// True when `name` is a track name the editor takes: valid UTF-8 without control characters
// (no NUL, no C0 or C1 code, no DEL), its escaped form at most kMaxEncodedTrackName bytes,
// and, where it holds a '/' (which puts its file into a folder below the directory), every
// part between the slashes non-empty and neither "." nor "..". Otherwise false with the
// reason ("holds a control character (0x0a)").
bool checkTrackName(const std::string &name, std::string &reason);

} // namespace editor
