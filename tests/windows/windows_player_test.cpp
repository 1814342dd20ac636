// The Windows player (`make windows`) run under Wine on a private X server, beside the Linux
// player: its release frames match the Linux player's, Escape ends it with status 0, a broken
// configuration gives the same messages; in authoring mode it links to a scripted editor on
// port 1338 of the program's own network (Wine's sockets live in the prefix's own server),
// shows a key edit in its picture and writes the track file on save; with no sound device it
// plays on the silent clock, and with one (ALSA's null device) through it, an MP3 too.
#include "wine_player.h"

#include "editor_peer.h"
#include "stepped_demo.h"
#include "track_file.h"
#include "virtual_display.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using display_test::VirtualDisplay;
using test_support::WinePrefix;
using wine_test::consoleLines;
using wine_test::EXE;
using wine_test::WindowsPlayer;

// Windows' own libraries, each present on every Windows 10 install.
const std::set<std::string> WINDOWS_OWN = {
    "advapi32.dll", "bcrypt.dll",   "cfgmgr32.dll", "comdlg32.dll", "dinput8.dll",
    "dwmapi.dll",   "gdi32.dll",    "imm32.dll",    "kernel32.dll", "msvcrt.dll",
    "ole32.dll",    "oleaut32.dll", "opengl32.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll",  "user32.dll",   "uxtheme.dll",  "version.dll",  "winmm.dll",
    "ws2_32.dll"};

TEST_F(WindowsPlayer, IsOneFileNeedingNoDllBeyondWindowsOwn) {
  std::string headers;
  ASSERT_EQ(player_test::shell("x86_64-w64-mingw32-objdump -p '" + EXE + "'", &headers), 0)
      << "x86_64-w64-mingw32-objdump (binutils-mingw-w64-x86-64) could not read " << EXE;
  std::vector<std::string> dlls;
  std::istringstream in(headers);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("DLL Name: ");
    if (at == std::string::npos)
      continue;
    std::string name = line.substr(at + 10);
    for (char &c : name)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    dlls.push_back(name);
  }
  ASSERT_FALSE(dlls.empty()) << headers;
  for (const std::string &dll : dlls)
    EXPECT_TRUE(WINDOWS_OWN.count(dll)) << EXE << " needs " << dll << ", which Windows lacks";
}

TEST_F(WindowsPlayer, ReleaseFramesMatchTheLinuxPlayersAndEscapeEndsIt) {
  ASSERT_TRUE(stepped_demo::write(dir));
  VirtualDisplay display{stepped_demo::WIDTH, stepped_demo::HEIGHT};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  std::map<int, stepped_demo::Frame> frames[2];
  for (int windows = 0; windows < 2; ++windows) {
    auto options = windows ? underWine("release.json") : onLinux("release.json");
    options.whileRunning = [&](int) {
      const unsigned long window = display.waitForWindow(stepped_demo::TITLE, 40s);
      ASSERT_NE(window, 0u) << "no window";
      frames[windows] = stepped_demo::capturePhases(display, window, 20s);
      player_test::pressEscape(std::to_string(window));
    };
    const auto run = player_test::runPlayer(dir, options);
    const char *who = windows ? "the Windows player" : "the Linux player";
    EXPECT_TRUE(run.exited) << who << " did not end on Escape";
    EXPECT_EQ(run.status, 0) << who << "\n" << run.err;
    EXPECT_TRUE(consoleLines(run.out + run.err).empty())
        << who << ": release mode prints nothing\n" << run.out << run.err;
    ASSERT_EQ(frames[windows].size(), std::size_t(stepped_demo::PHASES))
        << who << " did not show every phase";
  }
  for (int phase = 0; phase < stepped_demo::PHASES; ++phase) {
    EXPECT_EQ(stepped_demo::compare(frames[0][phase], frames[1][phase], 2), "")
        << "phase " << phase;
    EXPECT_NE(stepped_demo::compare(frames[0][phase], frames[0][(phase + 1) % 4], 2), "");
  }
}

// Configurations that end the start or are reported, each with what must appear. Each asks
// for the core context the shaders need, so that the start gets as far as the fault named.
struct Broken {
  const char *name;
  const char *configuration; // written as "broken.json"
};

const Broken BROKEN[] = {
    {"a syntax error", "{\"demo\": {\"release\": false,}\n"},
    {"a value of the wrong kind",
     "{\"demo\": {\"release\": false}, \"screen\": {\"width\": \"wide\"},\n"
     " \"shaders\": {\"vertex\": \"quad.vert\", \"fragment\": \"steps.frag\",\n"
     "  \"majorVersion\": 3, \"minorVersion\": 3}}\n"},
    {"a missing shader file",
     "{\"demo\": {\"release\": false},\n"
     " \"shaders\": {\"vertex\": \"quad.vert\", \"fragment\": \"no-such.frag\",\n"
     "  \"majorVersion\": 3, \"minorVersion\": 3}}\n"},
    {"a shader that does not build",
     "{\"demo\": {\"release\": false},\n"
     " \"shaders\": {\"vertex\": \"quad.vert\", \"fragment\": \"broken.frag\",\n"
     "  \"majorVersion\": 3, \"minorVersion\": 3}}\n"},
};

TEST_F(WindowsPlayer, ABrokenConfigurationGivesTheLinuxPlayersMessages) {
  ASSERT_TRUE(stepped_demo::write(dir));
  ASSERT_TRUE(dir.write("broken.frag", "#version 330 core\nout vec4 colour;\n"
                                       "void main() { colour = vec4(1.0) }\n"));
  VirtualDisplay display{stepped_demo::WIDTH, stepped_demo::HEIGHT};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  for (const Broken &b : BROKEN) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(dir.write("broken.json", b.configuration));
    player_test::PlayerRun runs[2];
    for (int windows = 0; windows < 2; ++windows) {
      auto options = windows ? underWine("broken.json") : onLinux("broken.json");
      // Where the start goes on, the window is closed once it shows.
      options.whileRunning = [&](int pid) {
        test_support::waitUntil(
            [&] {
              if (const unsigned long w = display.findWindow("demogroup : demo")) {
                player_test::pressEscape(std::to_string(w));
                return true;
              }
              return wine_test::ended(pid);
            },
            40s);
      };
      runs[windows] = player_test::runPlayer(dir, options);
    }
    EXPECT_TRUE(runs[1].exited);
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(consoleLines(runs[1].err), consoleLines(runs[0].err));
    // The banner and the reminder of the argument; later lines name the OpenGL and sound
    // of each system.
    const auto out = consoleLines(runs[1].out), linuxOut = consoleLines(runs[0].out);
    ASSERT_GE(out.size(), 2u) << runs[1].out;
    ASSERT_GE(linuxOut.size(), 2u) << runs[0].out;
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 2),
              std::vector<std::string>(linuxOut.begin(), linuxOut.begin() + 2));
  }
}

TEST_F(WindowsPlayer, AuthoringLinksToTheEditorShowsAKeyEditAndSavesTheTrack) {
  ASSERT_TRUE(stepped_demo::write(dir));
  std::filesystem::remove(dir.file("sync_shade.track"));
  test_support::EditorPeer editor(1338);
  ASSERT_TRUE(editor.ok()) << editor.error();
  editor.script("shade", {{0, 0.25f, 0}});
  VirtualDisplay display{2 * stepped_demo::WIDTH, 2 * stepped_demo::HEIGHT};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  auto options = underWine("configuration.json");
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(stepped_demo::TITLE, 40s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(editor.waitLinked(30s)) << "the player never linked to the editor";
    ASSERT_TRUE(editor.waitFor(
        [](const std::vector<std::string> &requests, const std::vector<test_support::RowReport> &) {
          return std::find(requests.begin(), requests.end(), "shade") != requests.end();
        },
        20s))
        << "no request for the track";
    const auto shows = [&](int level) {
      return test_support::waitUntil(
          [&] { return std::abs(stepped_demo::shadeOf(stepped_demo::read(display, window)) - level) <= 2; },
          20s);
    };
    EXPECT_TRUE(shows(64)) << "the editor's key (0.25) never showed; the block reads "
                           << stepped_demo::shadeOf(stepped_demo::read(display, window));
    ASSERT_TRUE(editor.setKey(0, 0, 0.8f, 0));
    EXPECT_TRUE(shows(204)) << "the edit (0.8) never showed; the block reads "
                            << stepped_demo::shadeOf(stepped_demo::read(display, window));
    ASSERT_TRUE(editor.saveTracks());
    const std::string expected =
        test_support::textOf(test_support::trackFileBytes({{0, 0.8f, 0}}));
    EXPECT_TRUE(test_support::waitUntil(
        [&] { return player_test::readFile(dir.file("sync_shade.track")) == expected; }, 20s))
        << "the saved track file is not the edited track";
    player_test::pressEscape(std::to_string(window));
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
}

// A home of its own for the children started meanwhile: with the null device as ALSA's
// default, Wine has one sound device, whatever the machine has.
class AlsaNullDefault {
public:
  AlsaNullDefault() {
    const char *real = std::getenv("HOME");
    saved = real ? real : "";
    made = home.write(".asoundrc", "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    setenv("HOME", home.path().c_str(), 1);
  }
  ~AlsaNullDefault() { setenv("HOME", saved.c_str(), 1); }
  bool ok() const { return made; }

private:
  player_test::TempDir home;
  std::string saved;
  bool made = false;
};

// The soundtrack is the clock: the example's music, on the silent output when Windows has no
// sound device and on ALSA's null device when that is the default.
class WindowsSound : public WindowsPlayer, public testing::WithParamInterface<bool> {};

TEST_P(WindowsSound, PlaysTheSoundtracksClock) {
  const bool device = GetParam();
  ASSERT_TRUE(stepped_demo::write(dir));
  std::error_code copied;
  std::filesystem::copy_file(SHADER_SYSTEM_SOURCE_DIR "/examples/demo/music/loop.ogg",
                             dir.file("loop.ogg"), copied);
  ASSERT_FALSE(copied);
  std::string configuration = player_test::readFile(dir.file("configuration.json"));
  const std::string noMusic = "\"file\": \"\"";
  configuration.replace(configuration.find(noMusic), noMusic.size(), "\"file\": \"loop.ogg\"");
  ASSERT_TRUE(dir.write("music.json", configuration));
  AlsaNullDefault home;
  ASSERT_TRUE(home.ok());
  WinePrefix::soundDevices(device);
  VirtualDisplay display{2 * stepped_demo::WIDTH, 2 * stepped_demo::HEIGHT};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  auto options = underWine("music.json");
  std::map<int, stepped_demo::Frame> frames;
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(stepped_demo::TITLE, 40s);
    ASSERT_NE(window, 0u) << "no window";
    frames = stepped_demo::capturePhases(display, window, 20s);
    player_test::pressEscape(std::to_string(window));
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
  EXPECT_EQ(frames.size(), std::size_t(stepped_demo::PHASES)) << "the clock did not run";
  const auto out = consoleLines(run.out);
  const auto line = std::find_if(out.begin(), out.end(), [](const std::string &l) {
    return l.rfind("[INFO]: audio output: ", 0) == 0;
  });
  ASSERT_NE(line, out.end()) << run.out;
  if (device)
    EXPECT_EQ(line->find("silent"), std::string::npos) << *line;
  else
    EXPECT_EQ(line->rfind("[INFO]: audio output: silent", 0), 0u) << *line;
  EXPECT_TRUE(consoleLines(run.err).empty()) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Devices, WindowsSound, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "AlsaNullDevice" : "NoSoundDevice";
                         });

// An MP3 soundtrack (mpg123, from a descriptor opened in binary mode) through the device: its
// time moves the picture through every phase, and at its end the demo ends itself
// (`"end": "quit"`) with status 0.
TEST_F(WindowsPlayer, AnMp3SoundtrackPlaysThroughTheDeviceAndEndsTheDemo) {
  ASSERT_TRUE(stepped_demo::write(dir));
  ASSERT_EQ(player_test::shell("cd '" + dir.path() +
                               "' && sox -n -r 44100 -c 2 -b 16 tone.wav synth 4.5 sine 440 vol "
                               "0.3 && lame --quiet tone.wav music.mp3"),
            0)
      << "sox and lame make the soundtrack (scripts/install-deps installs them)";
  std::string configuration = player_test::readFile(dir.file("configuration.json"));
  const auto replace = [&](const std::string &from, const std::string &to) {
    const auto at = configuration.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    configuration.replace(at, from.size(), to);
  };
  replace("\"file\": \"\"", "\"file\": \"music.mp3\"");
  replace("\"release\": false", "\"release\": false, \"end\": \"quit\"");
  ASSERT_TRUE(dir.write("mp3.json", configuration));
  AlsaNullDefault home;
  ASSERT_TRUE(home.ok());
  WinePrefix::soundDevices(true);
  VirtualDisplay display{2 * stepped_demo::WIDTH, 2 * stepped_demo::HEIGHT};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  auto options = underWine("mp3.json");
  std::map<int, stepped_demo::Frame> frames;
  bool endedItself = false;
  options.whileRunning = [&](int pid) {
    const unsigned long window = display.waitForWindow(stepped_demo::TITLE, 40s);
    ASSERT_NE(window, 0u) << "no window";
    frames = stepped_demo::capturePhases(display, window, 20s);
    endedItself = test_support::waitUntil([&] { return wine_test::ended(pid); }, 30s);
    if (!endedItself)
      player_test::pressEscape(std::to_string(window));
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
  EXPECT_EQ(frames.size(), std::size_t(stepped_demo::PHASES)) << "the soundtrack's time did not run";
  EXPECT_TRUE(endedItself) << "the demo did not end at the soundtrack's end";
  const std::string line =
      wine_test::lineStarting(consoleLines(run.out), "[INFO]: audio output: ");
  ASSERT_NE(line, "") << run.out;
  EXPECT_EQ(line.find("silent"), std::string::npos) << line;
  EXPECT_TRUE(consoleLines(run.err).empty()) << run.err;
}

} // namespace
