// Start-up and shutdown of the real executable: each failure's console lines and exit
// status in authoring and release mode, the banner and "log.txt", the configuration path
// from the command line, the diagnostics, and a clean exit through Escape.
#include "player_process.h"
#include "private_network_environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <string>
#include <vector>

using namespace player_test;
using namespace std::chrono_literals;

namespace {

const char *const BANNER = "[INFO]: shader system version 1.4 by DezuDozore";
// The system's own line for a configuration without shader files, after a clearer one of ours.
const char *const NO_SHADER_FILES = "[ERROR]: provide vertex and fragment shader files as "
                                    "parameter .ie -v vertex.glgl -f fragment.glsl";
const char *const USAGE =
    "[INFO]: Use configuration json file as parameter. Default is configuration.json";

const char *const VERTEX = "#version 330 core\n"
                           "layout(location = 0) in vec3 position;\n"
                           "void main() { gl_Position = vec4(position, 1.0); }\n";
const char *const FRAGMENT = "#version 330 core\n"
                             "out vec4 color;\n"
                             "void main() { color = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// A configuration document; `shaders` is the inside of the "shaders" section.
std::string configuration(bool release, const std::string &shaders,
                          const std::string &more = "") {
  return std::string("{\"demo\": {\"release\": ") + (release ? "true" : "false") +
         ", \"name\": \"startup\", \"group\": \"tests\"},\n"
         " \"screen\": {\"width\": 320, \"height\": 240},\n"
         " \"music\": {\"file\": \"missing.ogg\"},\n"
         " \"sync\": {\"host\": \"127.0.0.1\"},\n"
         " \"shaders\": {" + shaders + "}" + more + "}\n";
}

const std::string GOOD_SHADERS = "\"vertex\": \"v.glsl\", \"fragment\": \"f.glsl\", "
                                 "\"majorVersion\": 3, \"minorVersion\": 3";

bool haveDisplay() {
  const char *display = std::getenv("DISPLAY");
  return display && *display;
}

// Closes the player's window with the Escape key once it is shown.
void closeWithEscape(int) {
  const std::string id = waitForWindow("tests : startup", 15s);
  ASSERT_FALSE(id.empty()) << "the window never appeared";
  player_test::pressEscape(id);
}

// The player in authoring mode calls port 1338 of 127.0.0.1: nobody else may answer there.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();

} // namespace

// The failures that end start-up, each in both modes: exact lines, status, log file.
TEST(Startup, FailuresEndWithTheirStatusAndMessage) {
  struct Case {
    const char *what;
    std::string shaders;
    bool withoutDisplay;
    int status;
    std::vector<std::string> errors; // authoring mode, exact
  };
  const std::vector<Case> cases = {
      {"empty vertex shader path", "\"vertex\": \"\", \"fragment\": \"f.glsl\"", false, 1,
       {"[ERROR]: shaders: the configuration names no vertex or fragment shader file "
        "(shaders/vertex, shaders/fragment)",
        NO_SHADER_FILES}},
      {"empty fragment shader path", "\"fragment\": \"\"", false, 1,
       {"[ERROR]: shaders: the configuration names no vertex or fragment shader file "
        "(shaders/vertex, shaders/fragment)",
        NO_SHADER_FILES}},
      {"no display", GOOD_SHADERS, true, 255, {"[ERROR]: window system: cannot be started", "[ERROR]: glfwInit failed"}},
      {"context version 2.1 with a core profile", "\"vertex\": \"v.glsl\", \"fragment\": \"f.glsl\"",
       false, 255,
       {"[ERROR]: error(65540): Context profiles are only defined for OpenGL version 3.2 and "
        "above",
        "[ERROR]: window: cannot be created", "[ERROR]: window creation failed"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.withoutDisplay && !haveDisplay())
      continue;
    for (bool release : {false, true}) {
      SCOPED_TRACE(release ? "release mode" : "authoring mode");
      TempDir dir;
      dir.write("configuration.json", configuration(release, c.shaders));
      dir.write("v.glsl", VERTEX);
      dir.write("f.glsl", FRAGMENT);
      dir.write("log.txt", "an earlier run\n");
      Options options;
      options.withoutDisplay = c.withoutDisplay;
      const PlayerRun run = runPlayer(dir, options);
      ASSERT_TRUE(run.exited);
      EXPECT_EQ(run.status, c.status);
      if (release) {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(dir.file("log.txt")), "an earlier run\n");
      } else {
        EXPECT_EQ(lines(run.out), (std::vector<std::string>{BANNER, USAGE}));
        EXPECT_EQ(lines(run.err), c.errors);
        EXPECT_EQ(readFile(dir.file("log.txt")), std::string(BANNER) + "\n");
      }
    }
  }
}

// OpenGL whose entry points cannot be loaded (here a driver that names no version): GLEW's
// own text after the player's line, status -1, silent in release mode.
TEST(Startup, OpenGLThatCannotBeLoadedEndsWithGlewsError) {
  if (!haveDisplay())
    GTEST_SKIP() << "needs a display";
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release mode" : "authoring mode");
    TempDir dir;
    dir.write("configuration.json", configuration(release, GOOD_SHADERS));
    dir.write("v.glsl", VERTEX);
    dir.write("f.glsl", FRAGMENT);
    Options options;
    options.environment = {{"LD_PRELOAD", NO_GL_VERSION}};
    const PlayerRun run = runPlayer(dir, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 255) << run.err;
    if (release) {
      EXPECT_EQ(run.out + run.err, "");
      continue;
    }
    EXPECT_EQ(lines(run.out), (std::vector<std::string>{BANNER, USAGE}));
    EXPECT_EQ(lines(run.err), (std::vector<std::string>{"[ERROR]: glew error: Missing GL version"}));
  }
}

TEST(Startup, ShaderThatDoesNotBuildEndsWithStatusOne) {
  if (!haveDisplay())
    GTEST_SKIP() << "needs a display";
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release mode" : "authoring mode");
    TempDir dir;
    dir.write("configuration.json", configuration(release, GOOD_SHADERS));
    dir.write("f.glsl", FRAGMENT); // v.glsl is missing
    const PlayerRun run = runPlayer(dir, Options());
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    if (release) {
      EXPECT_EQ(run.out + run.err, "");
      continue;
    }
    const std::vector<std::string> errors = lines(run.err);
    ASSERT_GE(errors.size(), 2u) << run.err;
    EXPECT_EQ(errors[errors.size() - 2], "[ERROR]: shaders: the program does not build");
    EXPECT_EQ(errors.back(), "[ERROR]: init shaders error");
    // The empty vertex stage is refused by the compiler or by the linker, with its log.
    EXPECT_TRUE(run.err.find("[ERROR]: vertex shader compile error: ") != std::string::npos ||
                run.err.find("[ERROR]: program linking error: ") != std::string::npos)
        << run.err;
  }
}

TEST(Startup, OnlyTheFirstArgumentNamesTheConfiguration) {
  TempDir dir;
  dir.write("configuration.json", configuration(false, GOOD_SHADERS));
  dir.write("first.json", configuration(false, "\"vertex\": \"\""));
  dir.write("second.json", configuration(true, GOOD_SHADERS));
  Options options;
  options.args = {"first.json", "second.json"};
  options.withoutDisplay = true;
  const PlayerRun run = runPlayer(dir, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines(run.out), (std::vector<std::string>{BANNER, USAGE}));
  EXPECT_NE(run.err.find("[ERROR]: shaders: the configuration names no vertex"), std::string::npos);
}

// Without its configuration the player runs on the defaults: release mode with a 2.1 core
// context, which cannot be created. A missing default file is the documented way to get them
// and stays silent; a file named on the command line that cannot be read is reported, although
// release mode prints nothing else.
TEST(Startup, AConfigurationThatCannotBeReadLeavesTheDefaults) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> errors;
  } cases[] = {
      {{}, {}},
      {{"nothing-here.json"},
       {"[ERROR]: configuration: cannot read nothing-here.json: No such file or directory; "
        "running on the defaults"}},
      {{"folder"},
       {"[ERROR]: configuration: cannot read folder: is a directory; running on the defaults"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "default" : c.args[0]);
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    Options options;
    options.args = c.args;
    const PlayerRun run = runPlayer(dir, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(lines(run.err), c.errors);
    EXPECT_FALSE(fileExists(dir.file("log.txt")));
  }
}

TEST(Startup, ConfigurationProblemsFollowTheBanner) {
  TempDir dir;
  dir.write("configuration.json",
            configuration(false, "\"vertex\": \"\"",
                          ", \"screen\": {\"width\": \"wide\"}, \"tracks\": [{\"type\": \"float4\"}]"));
  Options options;
  options.withoutDisplay = true;
  const PlayerRun run = runPlayer(dir, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines(run.out), (std::vector<std::string>{BANNER, USAGE}));
  const std::vector<std::string> expected = {
      "[ERROR]: configuration: screen/width: expected an integer in the signed 32-bit range, "
      "got a string",
      "[ERROR]: configuration: tracks[0]: unknown type \"float4\"",
      "[ERROR]: shaders: the configuration names no vertex or fragment shader file "
      "(shaders/vertex, shaders/fragment)",
      NO_SHADER_FILES};
  EXPECT_EQ(lines(run.err), expected);
}

// A configuration that stops being JSON names the file, line and column, and says that what
// follows the break runs on defaults the author never wrote; start-up goes on with what was
// read, in both modes (release mode silently).
TEST(Startup, AConfigurationThatBreaksOffNamesTheSpot) {
  const std::string text = "{\n"
                           " \"demo\": {\"release\": RELEASE},\n"
                           " \"screen\": {\"width\": 320,\n"
                           "   \"height\": 240}\n"
                           "  \"shaders\": {\"majorVersion\": 3, \"minorVersion\": 3}\n"
                           "}\n";
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release mode" : "authoring mode");
    TempDir dir;
    std::string document = text;
    document.replace(document.find("RELEASE"), 7, release ? "true" : "false");
    dir.write("configuration.json", document);
    Options options;
    options.withoutDisplay = true; // a start that went on would end at the window system
    const PlayerRun run = runPlayer(dir, options);
    ASSERT_TRUE(run.exited);
    if (release) {
      EXPECT_EQ(run.status, 255) << "past the break, as before: the window system";
      EXPECT_EQ(run.out + run.err, "");
      continue;
    }
    // Start-up goes on past the break as in release mode, here to the window system.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(lines(run.out), (std::vector<std::string>{BANNER, USAGE}));
    EXPECT_EQ(lines(run.err),
              (std::vector<std::string>{
                  "[ERROR]: configuration.json:5:3: Missing ',' or '}' in object declaration",
                  "[ERROR]: configuration.json: nothing after that point was read; what follows "
                  "runs on the defaults, so mend the file first",
                  "[ERROR]: window system: cannot be started", "[ERROR]: glfwInit failed"}));
  }
}

TEST(Startup, CleanRunPrintsDiagnosticsAndExitsOnEscape) {
  if (!haveDisplay())
    GTEST_SKIP() << "needs a display";
  TempDir dir;
  dir.write("configuration.json", configuration(false, GOOD_SHADERS));
  dir.write("v.glsl", VERTEX);
  dir.write("f.glsl", FRAGMENT);
  Options options;
  options.whileRunning = closeWithEscape;
  const PlayerRun run = runPlayer(dir, options);
  ASSERT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> out = lines(run.out);
  ASSERT_EQ(out.size(), 9u) << run.out;
  EXPECT_EQ(out[0], BANNER);
  EXPECT_EQ(out[1], USAGE);
  const char *const labels[] = {"[INFO]: opengl vendor:   ", "[INFO]: opengl renderer: ",
                                "[INFO]: opengl version:  ", "[INFO]: shading version: "};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[2 + i].rfind(labels[i], 0), 0u) << out[2 + i];
    EXPECT_GT(out[2 + i].size(), std::string(labels[i]).size()) << out[2 + i];
  }
  EXPECT_EQ(out[6], "[INFO]: context version  3.3");
  EXPECT_EQ(out[7].rfind("[INFO]: bass version:    ", 0), 0u) << out[7];
  const std::string version = out[7].substr(25);
  EXPECT_EQ(version.find_first_not_of("0123456789"), std::string::npos) << version;
  EXPECT_EQ(out[8].rfind("[INFO]: audio output: ", 0), 0u) << out[8];
  EXPECT_EQ(readFile(dir.file("log.txt")), std::string(BANNER) + "\n");
  // The soundtrack is missing: the one line that says so, and nothing else on stderr.
  EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("[ERROR]: music: cannot open missing.ogg: ", 0), 0u) << run.err;
}
