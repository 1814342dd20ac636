// A new demo to start from, written into a directory of its own by `shader-system --new DIR`:
// authoring mode with a 3.3 context, a vertex and a fragment shader fed by `time`,
// `resolution` and one track with keys (and its track file), a feedback pass, a soundtrack
// synthesised here, and a README that says what is there and how to run it.
#pragma once

#include <string>
#include <vector>

namespace new_demo {

// One file of the new demo: its path inside the demo's directory and its bytes.
struct DemoFile {
  std::string path;
  std::string content;
};

// Every file of the new demo but its track file, for a demo named `name` (its window title).
// The same files for the same name.
std::vector<DemoFile> demoFiles(const std::string &name);

// The new demo's track "pulse" at 8 rows a beat: a key of 1 on every beat of the soundtrack,
// falling linearly to 0 half a beat later, where it holds until the next beat.
struct PulseKey {
  int row;
  float value;
  bool linear; // false: step
};
std::vector<PulseKey> pulseKeys();

// The track's name, and so its file's: "sync_pulse.track".
inline constexpr const char *TRACK = "pulse";

// Writes the new demo into `dir`, which must not exist yet or be an empty directory (made
// with its missing parents). False with the reason in `error` when `dir` is anything else
// (nothing is touched then) or a file cannot be written (what was written is removed again).
bool writeNewDemo(const std::string &dir, std::string &error);

// The commands that start the editor and the player in `dir`, for the console: each program by
// its bare name when `onPath` (the shell finds it), else by its path in `programDir`.
std::vector<std::string> startCommands(const std::string &dir, const std::string &programDir,
                                       bool onPath);

} // namespace new_demo
