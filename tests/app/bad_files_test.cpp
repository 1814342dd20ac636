// Start-up against files that are not what the configuration promises: each case runs the
// real player in both modes. Authoring mode reports the file with a clear "[ERROR]:" line and
// goes on where it can; release mode prints nothing; neither hangs, crashes or lets a window
// system error end it (the icon and the title are kept within what the window system takes).
#include "player_process.h"
#include "private_network_environment.h"
#include "wait.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace player_test;
using namespace std::chrono_literals;

namespace {

const char *const VERTEX = "#version 330 core\n"
                           "layout(location = 0) in vec3 position;\n"
                           "void main() { gl_Position = vec4(position, 1.0); }\n";
const char *const FRAGMENT = "#version 330 core\n"
                             "out vec4 color;\n"
                             "uniform float fade;\n"
                             "void main() { color = vec4(fade, 1.0, 0.0, 1.0); }\n";
const char *const NAME = "badfiles";

struct Document {
  std::string name = NAME;
  std::string demo;    // more members of "demo"
  std::string screen = "\"width\": 320, \"height\": 240";
  std::string shaders = "\"vertex\": \"v.glsl\", \"fragment\": \"f.glsl\"";
  std::string more;    // more top-level members
};

std::string configuration(bool release, const Document &s) {
  return std::string("{\"demo\": {\"release\": ") + (release ? "true" : "false") +
         ", \"name\": \"" + s.name + "\", \"group\": \"tests\"" + s.demo + "},\n" +
         " \"screen\": {" + s.screen + "},\n \"music\": {\"file\": \"missing.ogg\"},\n" +
         " \"sync\": {\"host\": \"127.0.0.1\"},\n \"shaders\": {" + s.shaders +
         ", \"majorVersion\": 3, \"minorVersion\": 3}" + s.more + "}\n";
}

// A valid PNG of one colour, `side` pixels square.
void writePng(const std::string &path, unsigned side) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side * 4, 200);
  ASSERT_EQ(lodepng::encode(path, pixels, side, side, LCT_RGBA, 8), 0u);
}

// A PNG whose header announces 20000 x 20000 pixels: a 1x1 image with its IHDR changed.
void writePngBomb(const std::string &path) {
  std::vector<unsigned char> png;
  ASSERT_EQ(lodepng::encode(png, std::vector<unsigned char>{1, 2, 3, 4}, 1, 1, LCT_RGBA, 8), 0u);
  for (int field : {16, 20})
    for (int b = 0; b < 4; ++b)
      png[field + b] = static_cast<unsigned char>(20000u >> (24 - 8 * b));
  const unsigned crc = lodepng_crc32(png.data() + 12, 17);
  for (int b = 0; b < 4; ++b)
    png[29 + b] = static_cast<unsigned char>(crc >> (24 - 8 * b));
  ASSERT_EQ(lodepng::save_file(png, path), 0u);
}

// The default document with one member changed.
Document with(std::string Document::*member, const std::string &value) {
  Document document;
  document.*member = value;
  return document;
}

bool haveDisplay() {
  const char *display = std::getenv("DISPLAY");
  return display && *display;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// True while the process has not ended (a zombie waiting to be reaped has).
bool running(int pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool anyLineStartsWith(const std::string &text, const std::string &prefix) {
  for (const std::string &line : lines(text))
    if (line.rfind(prefix, 0) == 0)
      return true;
  return false;
}

} // namespace

namespace {

struct Case {
  const char *what;
  Document setup;
  std::function<void(TempDir &)> prepare;
  int status;                // 0: the player runs and is closed with Escape
  std::string error;         // the start of an authoring-mode line, "" for none expected
};

// One run of the player per case and mode; each case is a test of its own, so that a slow
// machine spends a few seconds a test rather than a minute on the whole table.
std::vector<Case> badFileCases() {
  const std::string longName(900 * 1024, 'n');
  return {
      {"nesting deeper than the JSON reader's limit",
       with(&Document::more, ", \"unused\": " + std::string(1500, '[') + std::string(1500, ']')),
       nullptr, 0, "[ERROR]: configuration.json: the document is nested too deeply: "},
      {"a negative width",
       with(&Document::screen, "\"width\": -320, \"height\": 240"),
       nullptr, 0,
       "[ERROR]: configuration: screen/width: expected an integer from 1 to 32767, got the "
       "integer -320"},
      {"an icon of 2048 x 2048", with(&Document::demo, ", \"icon\": \"icon.png\""),
       [](TempDir &dir) { writePng(dir.file("icon.png"), 2048); }, 0, ""},
      {"a title of 900 KB", with(&Document::name, longName), nullptr, 0, ""},
      {"a FIFO as fragment shader", {},
       [](TempDir &dir) {
         std::remove(dir.file("f.glsl").c_str());
         ASSERT_EQ(mkfifo(dir.file("f.glsl").c_str(), 0600), 0);
       }, 1,
       "[ERROR]: cannot read shader f.glsl: is a FIFO, not a regular file"},
      {"a directory as vertex shader", {},
       [](TempDir &dir) {
         std::remove(dir.file("v.glsl").c_str());
         ASSERT_EQ(mkdir(dir.file("v.glsl").c_str(), 0700), 0);
       }, 1,
       "[ERROR]: cannot read shader v.glsl: is a directory"},
      {"/dev/zero as fragment shader",
       with(&Document::shaders, "\"vertex\": \"v.glsl\", \"fragment\": \"/dev/zero\""),
       nullptr, 1, "[ERROR]: cannot read shader /dev/zero: is a device, not a regular file"},
      {"a FIFO as texture",
       with(&Document::more, ", \"assets\": [{\"type\": \"texture\", \"name\": \"t\", \"file\": \"t.png\"}]"),
       [](TempDir &dir) { ASSERT_EQ(mkfifo(dir.file("t.png").c_str(), 0600), 0); }, 0,
       "[ERROR]: texture t: cannot read t.png: is a FIFO, not a regular file"},
      {"a PNG of 20000 x 20000 pixels in 70 bytes",
       with(&Document::more, ", \"assets\": [{\"type\": \"texture\", \"name\": \"bomb\", \"file\": \"bomb.png\"}]"),
       [](TempDir &dir) { writePngBomb(dir.file("bomb.png")); }, 0,
       "[ERROR]: texture bomb: bomb.png is 20000 x 20000 pixels, more than the limit of "},
      {"a FIFO as track file",
       with(&Document::more, ", \"tracks\": [{\"type\": \"float1\", \"name\": {\"variable\": \"fade\", \"track\": \"fade\"}}]"),
       [](TempDir &dir) { ASSERT_EQ(mkfifo(dir.file("sync_fade.track").c_str(), 0600), 0); }, 0,
       "[ERROR]: sync: sync_fade.track: is a FIFO, not a regular file"},
  };
}

} // namespace

class BadFile : public testing::TestWithParam<Case> {};

TEST_P(BadFile, IsReportedInAuthoringModeAndNothingHangsOrCrashes) {
  if (!haveDisplay())
    GTEST_SKIP() << "needs a display";
  const Case &c = GetParam();
  SCOPED_TRACE(c.what);
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release mode" : "authoring mode");
    // The window is found by its title: this process's id keeps it apart from the windows
    // of other test programs running beside it on the same display.
    Document setup = c.setup;
    setup.name = std::to_string(getpid()) + " " + setup.name;
    TempDir dir;
    dir.write("configuration.json", configuration(release, setup));
    dir.write("v.glsl", VERTEX);
    dir.write("f.glsl", FRAGMENT);
    if (c.prepare)
      c.prepare(dir);
    Options options;
    options.deadline = 60s; // a hang, not a slow start on a loaded machine
    // Reading /dev/zero without end would soon hit this; a sanitizer build maps its
    // shadow memory and cannot run under it.
    if (!sanitized())
      options.addressSpaceLimit = std::size_t(3) << 30;
    // The window system keeps at most 256 bytes of the title.
    const std::string title = ("tests : " + setup.name).substr(0, 256);
    const int status = c.status;
    if (status == 0)
      options.whileRunning = [&title](int pid) {
        // Looks for the window while the player lives; one that ended already is judged
        // by its status below.
        const auto end = std::chrono::steady_clock::now() + 45s;
        std::string id;
        while (id.empty() && running(pid) && std::chrono::steady_clock::now() < end)
          id = waitForWindow(title, 1s);
        // A window that has only just appeared may not take the key yet: press again until
        // the player ends. A window closed on the press leaves the key held (xdotool's
        // release fails): release it, or the next player would get auto-repeated presses.
        while (!id.empty() && running(pid) && std::chrono::steady_clock::now() < end) {
          shell("xdotool key --window " + id + " Escape 2>/dev/null; xdotool keyup Escape");
          test_support::waitUntil([&] { return !running(pid); }, 2s);
        }
      };
    const PlayerRun run = runPlayer(dir, options);
    ASSERT_TRUE(run.exited) << "killed at the deadline";
    EXPECT_EQ(run.status, status) << run.err;
    if (release) {
      EXPECT_EQ(run.out + run.err, "");
      continue;
    }
    EXPECT_EQ(run.out.find("shader system version"), 8u) << run.out;
    if (!c.error.empty()) {
      EXPECT_TRUE(anyLineStartsWith(run.err, c.error)) << run.err;
    }
    EXPECT_EQ(run.err.find("X Error"), std::string::npos) << run.err;
    EXPECT_FALSE(anyLineStartsWith(run.err, "[ERROR]: window system:")) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFile, testing::ValuesIn(badFileCases()),
                         [](const testing::TestParamInfo<Case> &info) {
                           std::string name;
                           for (const char *p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p)))
                               name += *p;
                           return name;
                         });

// A configuration that cannot be read tells nothing of the mode: the player runs on the
// release defaults, which cannot make a 2.1 core context, and ends silently with 255.
TEST(BadFiles, AnUnreadableConfigurationRunsOnTheDefaults) {
  const struct {
    const char *what;
    std::function<void(TempDir &)> prepare;
  } cases[] = {
      {"FIFO", [](TempDir &dir) { ASSERT_EQ(mkfifo(dir.file("configuration.json").c_str(), 0600), 0); }},
      {"directory", [](TempDir &dir) { ASSERT_EQ(mkdir(dir.file("configuration.json").c_str(), 0700), 0); }},
      {"/dev/zero", [](TempDir &dir) {
         ASSERT_EQ(symlink("/dev/zero", dir.file("configuration.json").c_str()), 0);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir);
    Options options;
    options.deadline = 60s; // a hang, not a slow start on a loaded machine
    if (!sanitized())
      options.addressSpaceLimit = std::size_t(3) << 30;
    const PlayerRun run = runPlayer(dir, options);
    ASSERT_TRUE(run.exited) << "killed at the deadline";
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out + run.err, "");
  }
}

// Windows editors may save the configuration with a byte order mark; it is read as usual.
TEST(BadFiles, AConfigurationWithAByteOrderMarkIsRead) {
  TempDir dir;
  Document setup;
  setup.shaders = "\"vertex\": \"\", \"fragment\": \"f.glsl\"";
  dir.write("configuration.json", "\xEF\xBB\xBF" + configuration(false, setup));
  Options options;
  options.withoutDisplay = true;
  const PlayerRun run = runPlayer(dir, options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1) << "the empty vertex path of the file was read";
  EXPECT_EQ(lines(run.out).size(), 2u) << run.out;
  EXPECT_TRUE(anyLineStartsWith(run.err, "[ERROR]: shaders: the configuration names no vertex"))
      << run.err;
}

// Authoring runs look for an editor on port 1338: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();
