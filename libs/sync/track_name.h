// The rule every track name meets before it becomes a track file, whoever names it (the
// demo's configuration, a player's request to the editor, the editor's project file, an
// imported file name, the author): a name is data that becomes one file name inside the
// demo's directory, never a path of its own choosing.
#pragma once

#include <stddef.h>

#include <string>

// The longest escaped name whose track file "sync_<escaped>.track" still fits the track-file
// naming's 259 characters without being cut (a cut name would share its file with others).
constexpr size_t SYNC_MAX_ENCODED_TRACK_NAME = 259 - 5 - 6;

// True when `name` is a track name the system takes: valid UTF-8 without control characters
// (no NUL, no C0 or C1 code, no DEL), its escaped form at most SYNC_MAX_ENCODED_TRACK_NAME
// bytes, and, where it holds a '/' (which puts its file into a folder below the directory),
// every part between the slashes non-empty and neither "." nor "..". Otherwise false with
// the reason ("holds a control character (U+000A)").
bool sync_check_track_name(const std::string &name, std::string &reason);

// The name in double quotes as a message can show it, every byte outside printable ASCII (and
// '"', '\\') as \xNN: a refused name never breaks the line that reports it.
std::string sync_shown_track_name(const std::string &name);
