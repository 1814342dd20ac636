// What the editor takes from the demo's configuration file (the player's JSON, normally
// "configuration.json" in the working directory): beats per minute, rows per beat, the
// soundtrack and the configured tracks, so that a first session shows the player's rows,
// times, beat shading and waveform. Read with the player's rules: comments allowed, a UTF-8
// byte order mark skipped, numbers and text converted the usual JSON way, a value of the
// wrong kind left at the player's default and reported.
#pragma once

#include <string>
#include <vector>

#include "editor/document.h"

namespace editor {

struct DemoConfiguration {
  // The player's defaults for keys the file leaves out.
  double bpm = 80.0;
  int rpb = 8;
  std::string soundtrack = "tune.mp3";  // relative to the working directory
  std::vector<std::string> tracks;      // sync track names, in configuration order
  std::vector<std::string> problems;    // "music/BPM: expected a number, got a string"
};

// Reads `path`. False when there is no such file (`missing` set) or it cannot be read or
// parsed at all (`problems` says why); what was read before a syntax error still counts,
// as in the player.
bool readDemoConfiguration(const std::string &path, DemoConfiguration &config, bool &missing);

// Fills what the project file did not set (doc.given) from the configuration, the soundtrack
// made relative to the project file's directory, and appends the configured tracks the
// document does not have yet, in configuration order.
void applyDemoConfiguration(const DemoConfiguration &config, const std::string &projectPath,
                            Document &doc);

} // namespace editor
