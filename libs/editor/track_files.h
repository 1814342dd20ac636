// The players' track files, written and read by the editor itself through the sync library's
// file naming and atomic writer: "File > Write track files" prepares a release with no player
// running, and --import starts a project from a directory of track files.
#pragma once

#include <string>
#include <vector>

#include "editor/document.h"

namespace editor {

// Writes one sync_<name>.track file per track into `dir` ("" or "." for the working
// directory), exactly as a player's save command would. Files go only inside `dir`: a track
// whose name holds a '/' is written only into a folder that already exists there (the
// editor creates no folder from a name), and a name whose file name would be cut is not
// written. A track that cannot be written does not stop the others. False when any failed,
// with the first failure and how many there were. Tracks whose entry in `leaveOut` is true
// are not written.
bool writeTrackFiles(const Document &doc, const std::string &dir, std::string &error,
                     const std::vector<bool> *leaveOut = nullptr);

// Adds a track for every sync_*.track file in `dir` (and below its sync_* directories, where
// names with a '/' put their files), its name decoded from the path, in name order. A file
// that is refused by the sync library's reader, holds a value that is not a finite number
// or decodes to a name the editor does not take (track_name.h) makes the import fail with
// its name. Tracks already in `doc` with the same name get the file's keys.
bool importTrackFiles(const std::string &dir, Document &doc, std::string &error);

// The path of a track's file in `dir`, as the sync library names it.
std::string trackFilePath(const std::string &dir, const std::string &name);

// The names of those `tracks` (indices into doc.tracks) that have no keys in doc while their
// track file in `dir` holds keys: saving them would empty that file. With `edited` (for each
// track, whether an edit touched it since the editor started), a track without keys that was
// never edited is named too where `dir` holds no file of it: the player that asked for it may
// run in another directory or on another machine, with keys in its file that its save would
// lose. (A file in `dir` that holds no keys shows there is nothing to lose.)
std::vector<std::string> tracksSavingWouldEmpty(const Document &doc, const std::vector<int> &tracks,
                                                const std::string &dir,
                                                const std::vector<bool> *edited = nullptr);

} // namespace editor
