// The four programs' command lines, run as a user runs them: --help prints the usage on
// standard output, --version the project's version, a bad argument an [ERROR] line and the
// usage on standard error with status 2. The player takes only a first argument that starts
// with "--" as an option; what follows its configuration's path is ignored.
#include "player_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using player_test::lines;
using player_test::readFile;
using player_test::TempDir;

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs `program args` in `dir` with no display, so nothing can open a window.
Ran run(const TempDir &dir, const std::string &program, const std::string &args) {
  Ran ran;
  const std::string command = "cd '" + dir.path() + "' && env -u DISPLAY '" + program + "' " + args +
                              " > out.txt 2> err.txt";
  ran.status = player_test::shell(command);
  ran.out = readFile(dir.file("out.txt"));
  ran.err = readFile(dir.file("err.txt"));
  return ran;
}

struct Program {
  const char *name;
  std::string path;
};

const Program PROGRAMS[] = {
    {"shader-system", SHADER_SYSTEM_EXECUTABLE},
    {"shader-system-editor", SHADER_SYSTEM_EDITOR},
    {"shader-system-export", SHADER_SYSTEM_EXPORT_EXECUTABLE},
    {"shader-system-pack", SHADER_SYSTEM_PACK_EXECUTABLE},
};

TEST(CommandLine, HelpVersionAndABadOptionAreAnsweredAlikeByAllFour) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string usageStart = "usage: ";
  for (const Program &p : PROGRAMS) {
    SCOPED_TRACE(p.name);
    const Ran help = run(dir, p.path, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(usageStart + p.name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const Ran version = run(dir, p.path, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("shader-system ") + SHADER_SYSTEM_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    const Ran bad = run(dir, p.path, "--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    const std::vector<std::string> err = lines(bad.err);
    ASSERT_GE(err.size(), 2u) << bad.err;
    EXPECT_NE(err[0].rfind("[ERROR]: ", 0), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("--frobnicate: unknown option"), std::string::npos) << err[0];
    EXPECT_EQ(err[1].rfind(usageStart + p.name + " ", 0), 0u) << bad.err;
    // The usage printed for the mistake is the one --help prints.
    EXPECT_NE(bad.err.find(help.out), std::string::npos) << bad.err;
  }
  // Nothing was made in the working directory but the captured output.
  EXPECT_FALSE(player_test::fileExists(dir.file("log.txt")));
}

// The player's one argument is its configuration's path; an option after it is just one of
// the further arguments, which are ignored: the player goes on to start (and, with no
// display, ends with status 255 after naming the configuration it could not read).
TEST(CommandLine, ThePlayerTakesOnlyAFirstArgumentAsAnOption) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const Ran ran = run(dir, SHADER_SYSTEM_EXECUTABLE, "missing.json --help --frobnicate");
  EXPECT_EQ(ran.status, 255);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(lines(ran.err),
            std::vector<std::string>{"[ERROR]: configuration: cannot read missing.json: No such "
                                     "file or directory; running on the defaults"});
}

} // namespace
