// The project file: the document as JSON, written so it diffs well in version control (one
// key per line, tracks in order, no view state) and saved atomically. Example:
//
//   {
//     "format": "shader-system-sync-project",
//     "version": 1,
//     "bpm": 120,
//     "rpb": 4,
//     "soundtrack": "music.ogg",
//     "bookmarks": [0, 64],
//     "tracks": [
//       {"name": "cam.x", "keys": [
//         [0, 1.5, "linear"],
//         [16, -2, "step"]
//       ]},
//       {"name": "fade", "muted": true, "keys": [
//         [8, 1, "step"]
//       ]}
//     ]
//   }
//
// "muted" is written only for a muted track (files of older editors have none).
// A key is [row, value, interpolation]; a value is the shortest decimal that reads back as
// the same float (float_text.h), so every float reads back exactly. Rows of a track strictly
// ascend.
#pragma once

#include <string>
#include <vector>

#include "editor/document.h"

namespace editor {

// The project file's text for a document (deterministic: the same document gives the same
// bytes). Tracks whose entry in `leaveOut` is true are not written.
std::string projectText(const Document &doc, const std::vector<bool> *leaveOut = nullptr);

// True when the reader takes back what projectText writes for doc: every track name passes
// checkTrackName and appears once, every value is finite, rows ascend, the tempo is in range.
// Otherwise false with the first fault.
bool checkProject(const Document &doc, std::string &error);

// Parses a project file's text. On a fault: false, `doc` untouched, and `error` names the
// file, the line and the fault ("scene.json:12: track 'fade': rows must ascend").
bool parseProject(const std::string &text, const std::string &fileName, Document &doc,
                  std::string &error);

// Reads and parses a project file. A missing file is an error too (the caller decides
// whether to start empty; see projectExists).
bool loadProject(const std::string &path, Document &doc, std::string &error);
bool projectExists(const std::string &path);

// Writes the project atomically: a temporary file beside it, flushed and synced, then
// renamed over the old one. A document checkProject refuses is not written. On failure the
// old file is untouched; `error` says why.
bool saveProject(const std::string &path, const Document &doc, std::string &error,
                 const std::vector<bool> *leaveOut = nullptr);

// Removes what saves of `path` that were killed left behind: the regular files beside it
// named "<file>.tmp-" and six letters or digits (the temporaries saveProject makes). Returns
// how many were removed.
int removeSaveLeftovers(const std::string &path);

// Writes any text file atomically in the same way (used for autosaves and exports).
bool writeFileAtomically(const std::string &path, const std::string &content,
                         std::string &error);

} // namespace editor
