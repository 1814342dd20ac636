// The log file and the console lines: fresh and appended writes, messages with line ends,
// a log file that cannot be written, and the windowing library's error callback per mode.
#include "log.h"
#include "player.h"

#include "player_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace player_test;

namespace {

// Runs each test inside its own empty working directory.
class LogTest : public ::testing::Test {
protected:
  // A fatal failure here skips the test body, so the relative name log.txt is not used when the
  // directory could not be entered.
  void SetUp() override { ASSERT_TRUE(inDir.ok()); }
  TempDir dir;
  // Must stay declared after dir: members are initialised in order, and this one needs dir.path().
  // Destruction runs in reverse, so it goes before the directory does.
  WorkingDirectory inDir{dir.path()};
};

} // namespace

TEST_F(LogTest, FreshThenAppendedLeavesTwoLinesWhateverWasThere) {
  dir.write("log.txt", "old content\nmore\n");
  writeToLogFile("first", true);
  writeToLogFile("second", false);
  EXPECT_EQ(readFile("log.txt"), "first\nsecond\n");
}

TEST_F(LogTest, AppendCreatesAMissingFile) {
  writeToLogFile("only", false);
  EXPECT_EQ(readFile("log.txt"), "only\n");
}

TEST_F(LogTest, MessageWithLineEndsIsWrittenUnchanged) {
  writeToLogFile("a\nb\r\n", true);
  // The writer adds one "\n" after the message even when it already ends in a line end, hence
  // "\r\n\n".
  EXPECT_EQ(readFile("log.txt"), "a\nb\r\n\n");
}

TEST_F(LogTest, UnwritableLogFileIsPassedOverInSilence) {
  // A directory under the log's name makes opening it for writing fail, even for root, whom
  // permission bits would not stop.
  ASSERT_EQ(mkdir("log.txt", 0755), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  writeToLogFile("lost", true);
  writeToLogFile("lost", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  struct stat st;
  ASSERT_EQ(stat("log.txt", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(LogTest, ConsoleLinesAndWindowingErrorsFollowTheMode) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release mode" : "authoring mode");
    Player player;
    player.configuration.demo.release = release;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The callback is chosen by mode and called directly, so no window or real failure is needed.
    windowingErrors(player.authoring())(65543, "Requested OpenGL version 9.9, got version 4.5");
    player.info("hello");
    player.error("broken");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (release) {
      EXPECT_EQ(out + err, "");
    } else {
      EXPECT_EQ(out, "[INFO]: hello\n");
      EXPECT_EQ(err, "[ERROR]: error(65543): Requested OpenGL version 9.9, got version 4.5\n"
                     "[ERROR]: broken\n");
    }
    // Both passes share one directory, so a log left by the authoring pass would also fail the
    // release pass.
    EXPECT_FALSE(fileExists("log.txt"));
  }
}
