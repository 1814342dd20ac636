// The platform seams on both sides: the check program (seams_check.cpp) run natively on the
// POSIX side and, built for Windows, under Wine in a prefix of the build's own. Each run must
// pass every check of its table; a check that fails is named with its reason.
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

const char *const CHECKS[] = {"files", "sockets", "processes", "file watch", "clock and memory",
                              "wakeup"};

// Runs `command`; its standard output (and error), line ends as "\n" (a Windows program's
// are "\r\n"), and its exit status.
int run(const std::string &command, std::string &output) {
  output.clear();
  std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return -1;
  std::array<char, 512> block;
  while (std::fgets(block.data(), int(block.size()), pipe) != nullptr)
    for (const char *c = block.data(); *c != '\0'; ++c)
      if (*c != '\r')
        output += *c;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void expectEveryCheck(const std::string &output) {
  for (const char *check : CHECKS)
    EXPECT_NE(output.find(std::string("ok ") + check + "\n"), std::string::npos)
        << check << " did not pass:\n"
        << output;
  EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
}

TEST(PlatformSeams, ThePosixSideKeepsEveryContract) {
  test_support::TempDir scratch;
  ASSERT_TRUE(scratch.ok());
  std::string output;
  EXPECT_EQ(run(std::string("'") + SEAMS_CHECK + "' '" + scratch.path() + "'", output), 0)
      << output;
  expectEveryCheck(output);
}

TEST(PlatformSeams, TheWindowsSideKeepsEveryContractUnderWine) {
  if (std::string(SEAMS_CHECK_WINDOWS).empty())
    GTEST_SKIP() << "mingw-w64 (x86_64-w64-mingw32-g++-posix) is not installed";
  if (std::system("command -v wine >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "wine is not installed";
  test_support::TempDir scratch;
  ASSERT_TRUE(scratch.ok());
  // Wine names the root of the Linux tree Z:, and takes '/' as a separator.
  const std::string command = std::string("WINEPREFIX='") + WINE_PREFIX +
                              "' WINEDEBUG=-all wine '" + SEAMS_CHECK_WINDOWS + "' 'Z:" +
                              scratch.path() + "'";
  std::string output;
  EXPECT_EQ(run(command, output), 0) << output;
  expectEveryCheck(output);
}

} // namespace
