// What the tests of the Windows player share: the program's own network and Wine prefix (one
// for all its tests, as wineboot takes seconds), the player run under Wine in a test's
// directory, its console lines as a user reads them, and the Linux player for comparison.
#pragma once

#include "player_process.h"
#include "wine_prefix.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wine_test {

inline const std::string EXE = SHADER_SYSTEM_WINDOWS_PLAYER;

// The prefix of the program's tests, made once before the first.
test_support::WinePrefix *prefix();

// Console lines as a user compares them: a Windows console ends them with CR LF.
std::vector<std::string> consoleLines(const std::string &text);

// The child has exited (a zombie until runPlayer reaps it) or is gone.
bool ended(int pid);

// The first line of `lines` that starts with `head`, or "".
std::string lineStarting(const std::vector<std::string> &lines, const std::string &head);

// Authoring mode's window is the picture's size inside a frame: on a screen of that size
// Windows would shrink it to the screen's work area, so those tests use a larger screen.
class WindowsPlayer : public testing::Test {
protected:
  void SetUp() override;
  // Each test has its own X server, and Wine's desktop process stays on the one it started on.
  void TearDown() override;

  // The player under Wine, in `dir`, on `configuration`.
  player_test::Options underWine(const std::string &configuration) const;
  static player_test::Options onLinux(const std::string &configuration);

  player_test::TempDir dir;
};

} // namespace wine_test
