// The players' track files, written and read by the editor itself through the sync library's
// file naming and atomic writer: "File > Write track files" prepares a release with no player
// running, and --import starts a project from a directory of track files.
#pragma once

#include <string>

#include "editor/document.h"

namespace editor {

// Writes one sync_<name>.track file per track into `dir` ("" or "." for the working
// directory), exactly as a player's save command would. False with the first failing file.
bool writeTrackFiles(const Document &doc, const std::string &dir, std::string &error);

// Adds a track for every sync_*.track file in `dir` (and below its sync_* directories, where
// names with a '/' put their files), its name decoded from the path, in name order; a file that is refused by the sync library's reader makes the import fail
// with its name. Tracks already in `doc` with the same name get the file's keys.
bool importTrackFiles(const std::string &dir, Document &doc, std::string &error);

} // namespace editor
