// Runs the real player executable as a child process in a working directory of the test's
// own, with its standard output and error captured, for end-to-end tests of start-up,
// console lines and exit status.
#pragma once

#include "temp_dir.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace player_test {

using test_support::fileExists;
using test_support::readFile;
using test_support::TempDir;

std::vector<std::string> lines(const std::string &text);

struct PlayerRun {
  bool exited = false;    // false when it had to be killed at the deadline
  int status = -1;        // the exit status, 0 to 255
  std::string out, err;   // everything written to standard output and error
};

struct Options {
  std::vector<std::string> args;
  // Counted from the end of `whileRunning`.
  std::chrono::milliseconds deadline{20000};
  // A process whose stacks are taken too when the player is killed at the deadline (the X
  // server the player draws on), or 0.
  int alsoStacksOf = 0;
  bool withoutDisplay = false; // run with DISPLAY unset
  std::size_t addressSpaceLimit = 0; // bytes (RLIMIT_AS) for the player, 0 for none
  std::string executable;      // the program to run; the player when empty
  // Variables set in the player's environment (name, value), e.g. a library preloaded into it.
  std::vector<std::pair<std::string, std::string>> environment;
  // Called once while the player runs, with its process id; typically waits for the
  // window and then closes it.
  std::function<void(int pid)> whileRunning;
};

// A vertex shader that passes the player's full-screen quad through.
inline constexpr const char *QUAD_VERTEX_SHADER =
    "#version 330 core\n"
    "layout(location = 0) in vec3 corner;\n"
    "void main() { gl_Position = vec4(corner, 1.0); }\n";

// Writes a demo of one full-screen quad into `dir`: "configuration.json" and "release.json"
// from `configuration(release)`, which names "quad.vert" and `fragmentFile`, and both shaders.
// False when a file cannot be written.
bool writeQuadDemo(const TempDir &dir, const std::function<std::string(bool release)> &configuration,
                   const std::string &fragmentFile, const std::string &fragment);

// Runs the player in `dir` and waits for it to end (killing it at the deadline).
PlayerRun runPlayer(const TempDir &dir, const Options &options);

// Where every thread of a process and of its children stands, under a heading naming `what`:
// the kernel's view (state, wait, kernel stack), then gdb's stacks where it is installed; for
// the message of a failure where a process stood still.
std::string stacksOf(int pid, const std::string &what);

// Runs a shell command, returning its exit status and standard output.
int shell(const std::string &command, std::string *out = nullptr);

// Sends Escape to the window (an X id). The window may close on the press, before the
// release reaches it; the key would then stay down on the server and its auto-repeat close
// the next window at once, so it is released whatever happened.
void pressEscape(const std::string &window);

// Waits until a window whose title is exactly `title` is mapped; returns its X id or "".
std::string waitForWindow(const std::string &title, std::chrono::milliseconds deadline);

} // namespace player_test
