// The editor program's parts that need no window: the command line, the key map table and
// the waveform built from real decoded audio.
#include "actions.h"
#include "draw.h"
#include "keymap.h"
#include "../editor_support.h"
#include "../link_support.h"
#include "editor/project_file.h"
#include "editor/track_files.h"
#include "temp_dir.h"
#include "options.h"
#include "startup.h"
#include "waveform.h"
#include "window.h"

#include <GLFW/glfw3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

using namespace editor_app;
namespace fs = std::filesystem;

namespace {

struct OptionsCase {
  std::vector<std::string> args;
  bool ok;
  std::string project, address, importDir, error;
  uint16_t port;
};

TEST(EditorOptions, Table) {
  const OptionsCase cases[] = {
      {{}, true, "sync-project.json", "127.0.0.1", "", "", 1338},
      {{"show.json"}, true, "show.json", "127.0.0.1", "", "", 1338},
      {{"--listen", "0.0.0.0", "--port", "4000", "p.json"}, true, "p.json", "0.0.0.0", "", "", 4000},
      {{"--port=0", "--import=tracks", "--listen=::1"}, true, "sync-project.json", "::1", "tracks", "", 0},
      {{"--", "--odd-name.json"}, true, "--odd-name.json", "127.0.0.1", "", "", 1338},
      {{"--port", "65536"}, false, "", "", "", "--port: not a port number (0 to 65535): 65536", 0},
      {{"--port", "12a"}, false, "", "", "", "--port: not a port number (0 to 65535): 12a", 0},
      {{"--port", "-1"}, false, "", "", "", "--port: not a port number (0 to 65535): -1", 0},
      {{"--port"}, false, "", "", "", "--port: needs a value", 0},
      {{"--import="}, false, "", "", "", "--import: needs a value", 0},
      {{"--verbose"}, false, "", "", "", "--verbose: unknown option", 0},
      {{"a.json", "b.json"}, false, "", "", "", "more than one project file: a.json and b.json", 0},
      {{"--help", "--colour"}, false, "", "", "", "--colour: unknown option", 0},
  };
  for (const OptionsCase &c : cases) {
    Options o;
    std::string error;
    const bool ok = parseOptions(c.args, o, error);
    std::string shown;
    for (const std::string &a : c.args)
      shown += a + " ";
    ASSERT_EQ(ok, c.ok) << shown << error;
    if (!ok) {
      EXPECT_EQ(error, c.error) << shown;
      continue;
    }
    EXPECT_EQ(o.projectPath, c.project) << shown;
    EXPECT_EQ(o.listenAddress, c.address) << shown;
    EXPECT_EQ(o.importDir, c.importDir) << shown;
    EXPECT_EQ(o.port, c.port) << shown;
  }
}

// The program refuses what it cannot use before it opens a window: a bad argument with the
// usage (status 2), a damaged project with its file, line and fault (status 1), and the
// damaged file is left as it was.
TEST(EditorProgram, RefusesBadArgumentsAndDamagedProjects) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string damaged = "{\n  \"format\": \"shader-system-sync-project\",\n  \"version\": 1,\n  \"bpm\": ,\n}\n";
  dir.write("damaged.json", damaged);
  dir.write("foreign.json", "{\"demo\": {\"release\": false}}\n");
  struct Case {
    std::string args;
    int status;
    std::string errorStart; // the first line on standard error starts with it
  };
  const Case cases[] = {
      {"--port 99999", 2, "[ERROR]: --port: not a port number"},
      {"--colour red", 2, "[ERROR]: --colour: unknown option"},
      {"damaged.json", 1, "[ERROR]: damaged.json:4"},
      {"foreign.json", 1, "[ERROR]: foreign.json:"},
      {"--import no-such-dir", 1, "[ERROR]: --import: "},
      {"damaged.json --import .", 1,
       "[ERROR]: --import: damaged.json exists already, and an import would replace its "
       "keys: open it without --import (shader-system-editor damaged.json), or import into a new "
       "project (shader-system-editor new-project.json --import .)"},
      {"--config none.json", 1, "[ERROR]: --config: none.json: no such file"},
      {"a-directory", 1, "[ERROR]: a-directory: a directory, not a project file"},
  };
  std::filesystem::create_directory(dir.file("a-directory"));
  for (const Case &c : cases) {
    const std::string command = "cd " + dir.path() + " && env -u DISPLAY " + SHADER_SYSTEM_EDITOR + " " +
                                c.args + " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    std::ifstream err(dir.file("err.txt"));
    std::string first;
    std::getline(err, first);
    EXPECT_EQ(first.rfind(c.errorStart, 0), 0u) << c.args << ": " << first;
  }
  std::ifstream in(dir.file("damaged.json"));
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), damaged);
  EXPECT_FALSE(std::filesystem::exists(dir.file("damaged.json.autosave")));
}

// Typed numbers: what the keys let into the entry, and whether all of it reads as a number.
TEST(EditorNumbers, TypedTextIsANumberWholeOrRefused) {
  const struct {
    const char *keys; // typed one by one
    const char *entry;
    bool number;
    float value;
  } cases[] = {
      {"1e3", "1e3", true, 1000.0f},     {"1.5e-2", "1.5e-2", true, 0.015f},
      {"2e+1", "2e+1", true, 20.0f},     {"-2.5", "-2.5", true, -2.5f},
      {"2.5-", "-2.5", true, -2.5f},     {"1E3", "1e3", true, 1000.0f},
      {"e5", "5", true, 5.0f},           {"1e2e3", "1e23", true, 1e23f},
      {"1e", "1e", false, 0},            {"1.2.3", "1.2.3", false, 0},
      {".", ".", false, 0},              {"-", "-", false, 0},
      {"1e99", "1e99", false, 0},        {"1x2", "12", true, 12.0f},
      {"1e-", "1e-", false, 0},
  };
  for (const auto &c : cases) {
    std::string entry;
    for (const char *k = c.keys; *k != '\0'; ++k)
      typeIntoEntry(entry, static_cast<unsigned char>(*k));
    EXPECT_EQ(entry, c.entry) << c.keys;
    float value = -1;
    EXPECT_EQ(readNumber(entry, value), c.number) << c.keys;
    if (c.number)
      EXPECT_EQ(value, c.value) << c.keys;
    else
      EXPECT_EQ(value, -1) << c.keys << ": never read in part";
  }
  float value = -1;
  for (const char *text : {"inf", "nan", "0x10", " 1", "1 ", ""})
    EXPECT_FALSE(readNumber(text, value)) << "'" << text << "'";
}

// A key bound twice would make one of its actions unreachable.
TEST(EditorKeymap, EveryKeyHasOneAction) {
  size_t count = 0;
  const Binding *table = keymap(count);
  std::set<std::pair<int, int>> seen;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(seen.insert({table[i].key, table[i].mods}).second) << table[i].keys << " bound twice";
    EXPECT_EQ(findBinding(table[i].key, table[i].mods), &table[i]);
    EXPECT_EQ(table[i].action == Action::Nudge, table[i].amount != 0) << table[i].keys;
  }
}

TEST(EditorKeymap, NudgeAmountsByModifier) {
  const std::tuple<int, int, double> cases[] = {
      {GLFW_KEY_EQUAL, MOD_ALT, 0.1},           {GLFW_KEY_MINUS, MOD_ALT, -0.1},
      {GLFW_KEY_KP_ADD, MOD_SHIFT, 1},          {GLFW_KEY_MINUS, MOD_SHIFT, -1},
      {GLFW_KEY_EQUAL, MOD_CTRL, 10},           {GLFW_KEY_KP_SUBTRACT, MOD_CTRL, -10},
      {GLFW_KEY_EQUAL, MOD_CTRL | MOD_SHIFT, 100}, {GLFW_KEY_KP_SUBTRACT, MOD_CTRL | MOD_SHIFT, -100},
  };
  for (const auto &[key, mods, amount] : cases) {
    const Binding *b = findBinding(key, mods);
    ASSERT_NE(b, nullptr) << key << " " << mods;
    EXPECT_EQ(b->action, Action::Nudge);
    EXPECT_DOUBLE_EQ(b->amount, amount);
  }
  // A plain minus is the sign of a number being typed, not a nudge.
  EXPECT_EQ(findBinding(GLFW_KEY_MINUS, MOD_NONE), nullptr);
}

// The manual's key table and the key map are the same table: every binding is listed, and
// every key listed is bound.
TEST(EditorKeymap, TheManualListsExactlyTheBoundKeys) {
  std::ifstream in(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const size_t start = readme.find("| key | effect |\n|---|---|\n", readme.find("## The keyframe editor"));
  ASSERT_NE(start, std::string::npos) << "no key table in the editor's manual";
  std::set<std::string> listed;
  std::istringstream rows(readme.substr(start));
  std::string line;
  std::getline(rows, line);
  std::getline(rows, line);
  while (std::getline(rows, line) && line.rfind("| ", 0) == 0) {
    std::string cell = line.substr(2, line.find(" | ") - 2);
    // Keys in a cell are separated by " / " or ", ".
    for (size_t comma; (comma = cell.find(", ")) != std::string::npos;)
      cell.replace(comma, 2, " / ");
    for (size_t from = 0, to; from <= cell.size(); from = to + 3) {
      to = cell.find(" / ", from);
      if (to == std::string::npos)
        to = cell.size();
      listed.insert(cell.substr(from, to - from));
    }
  }
  size_t count = 0;
  const Binding *table = keymap(count);
  std::set<std::string> bound;
  for (size_t i = 0; i < count; ++i) {
    bound.insert(table[i].keys);
    EXPECT_EQ(listed.count(table[i].keys), 1u) << table[i].keys << " is not in the manual";
  }
  for (const std::string &k : listed)
    EXPECT_EQ(bound.count(k), 1u) << k << " is in the manual but not bound";
}

TEST(EditorWaveform, PeaksFollowTheSamples) {
  // One second at 1000 Hz, stereo: loud (±0.5) in the first half, silent in the second,
  // one full-scale sample on the right channel at 0.75 s.
  std::vector<int16_t> samples(2000, 0);
  for (int f = 0; f < 500; ++f) {
    samples[2 * f] = f % 2 ? 16384 : -16384;
    samples[2 * f + 1] = 0;
  }
  samples[2 * 750 + 1] = 32767;
  Waveform w;
  w.setSamples(samples.data(), 1000, 2, 1000);
  ASSERT_TRUE(w.ready());
  EXPECT_DOUBLE_EQ(w.seconds(), 1.0);
  float low = 0, high = 0;
  ASSERT_TRUE(w.peak(0.1, 0.2, low, high));
  EXPECT_FLOAT_EQ(low, -0.5f);
  EXPECT_FLOAT_EQ(high, 0.5f);
  ASSERT_TRUE(w.peak(0.6, 0.7, low, high));
  EXPECT_FLOAT_EQ(low, 0.0f);
  EXPECT_FLOAT_EQ(high, 0.0f);
  ASSERT_TRUE(w.peak(0.7, 0.8, low, high));
  EXPECT_GT(high, 0.99f);
  EXPECT_FALSE(w.peak(1.5, 1.6, low, high)) << "past the end";
  EXPECT_FALSE(w.peak(-1.0, -0.5, low, high)) << "before the start";
}

bool waitWhileLoading(const Waveform &w) {
  for (int i = 0; i < 3000 && w.loading(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !w.loading();
}

TEST(EditorWaveform, DecodesTheExampleSoundtrack) {
  Waveform w;
  w.load(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo/music/loop.ogg");
  ASSERT_TRUE(waitWhileLoading(w));
  ASSERT_TRUE(w.ready()) << w.error();
  EXPECT_NEAR(w.seconds(), 24.0, 0.05);
  float low = 0, high = 0;
  ASSERT_TRUE(w.peak(0.0, 24.0, low, high));
  EXPECT_GT(high - low, 0.2f) << "the soundtrack is not silent";
}

TEST(EditorWaveform, AMissingFileIsReportedWithItsName) {
  Waveform w;
  w.load("no-such-soundtrack.ogg");
  ASSERT_TRUE(waitWhileLoading(w));
  EXPECT_FALSE(w.ready());
  EXPECT_NE(w.error().find("no-such-soundtrack.ogg"), std::string::npos) << w.error();
}

// The first session on the example: with its configuration.json in the working directory
// and no project file yet, the editor counts rows as the player does (row 135 is 8.4375 s at
// 120 BPM and 8 rows a beat), shades beats every 8 rows and bars every 32, shows the
// soundtrack's waveform and lists the configured tracks in configuration order.
TEST(EditorFirstSession, TheConfigurationSetsTempoShadingWaveformAndTracks) {
  TempDir project;
  ASSERT_TRUE(project.ok());
  WorkingDirectory cd(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo");
  ASSERT_TRUE(cd.ok());
  Options options;
  options.projectPath = project.file("sync-project.json"); // elsewhere: paths must still meet
  editor::Document doc;
  std::string error;
  ASSERT_TRUE(readProject(options.projectPath, doc, error)) << error;
  ASSERT_TRUE(readConfiguration(options, doc, error)) << error;
  editor::Model model(std::move(doc));
  Session s(model);
  s.projectPath = options.projectPath;

  EXPECT_EQ(model.document().rowSeconds(135), 8.4375);
  model.goToRow(135);
  EXPECT_EQ(statusText(s).rfind("row 135  8.438 s  |", 0), 0u) << statusText(s);
  const std::pair<int, RowShade> shades[] = {{0, RowShade::Bar},   {4, RowShade::None},
                                             {8, RowShade::Beat},  {24, RowShade::Beat},
                                             {31, RowShade::None}, {32, RowShade::Bar},
                                             {135, RowShade::None}, {136, RowShade::Beat}};
  for (const auto &[row, shade] : shades)
    EXPECT_EQ(rowShade(model.document(), row), shade) << "row " << row;
  std::vector<std::string> tracks;
  for (const editor::Track &t : model.document().tracks)
    tracks.push_back(t.name());
  EXPECT_EQ(tracks, (std::vector<std::string>{"flash", "cam.x", "cam.y", "palette.x", "palette.y", "palette.z"}));

  Waveform w;
  w.load(soundtrackPath(s));
  ASSERT_TRUE(waitWhileLoading(w));
  EXPECT_TRUE(w.ready()) << soundtrackPath(s) << ": " << w.error();
}

// A configured track whose name the track-name rule refuses is said once, with the file and
// its entry, and left out: the project is saved, unsaved work is kept on the way out (a stop
// signal ends the editor), and the other configured tracks are there.
TEST(EditorFirstSession, AConfiguredNameTheRuleRefusesLeavesTheRestSavable) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WorkingDirectory cd(dir.path());
  ASSERT_TRUE(cd.ok());
  ASSERT_TRUE(dir.write("configuration.json", R"({"tracks": [
    {"type": "float1", "name": {"variable": "flash", "track": "flash"}},
    {"type": "float1", "name": {"variable": "bad", "track": "new\nline"}},
    {"type": "float2", "name": {"variable": "cam", "track": "cam"}}]})"));
  Options options;
  options.projectPath = "sync-project.json";
  editor::Document doc;
  std::string error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(readConfiguration(options, doc, error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ERROR]: configuration: configuration.json: tracks[1]: track name \"new\\x0aline\" holds a "
            "control character (U+000A); the track is left out\n");
  editor::Model model(std::move(doc));
  editor::Autosave autosave(options.projectPath);
  Session s(model);
  s.projectPath = options.projectPath;
  s.autosave = &autosave;
  std::vector<std::string> tracks;
  for (const editor::Track &t : model.document().tracks)
    tracks.push_back(t.name());
  EXPECT_EQ(tracks, (std::vector<std::string>{"flash", "cam.x", "cam.y"}));

  model.setKey(0.5f);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(keepUnsavedWork(s)) << s.view.message;
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(autosave.pending());
  EXPECT_TRUE(saveProject(s)) << s.view.message;
  editor::Document saved;
  ASSERT_TRUE(editor::loadProject(options.projectPath, saved, error)) << error;
  EXPECT_EQ(saved.tracks.size(), 3u);
}

// The status line is never cut: its parts fill lines in order, a part that does not fit starts
// the next line, and a part wider than a line alone is broken at its spaces.
TEST(EditorStatusLine, WrapsAtItsPartsAndKeepsEveryCharacter) {
  const auto chars = [](const std::string &t) { return float(t.size()); };
  const struct {
    const char *status;
    float width;
    std::vector<std::string> lines;
  } cases[] = {
      {"row 1  |  saved", 100, {"row 1  |  saved"}},
      {"row 1  |  saved", 15, {"row 1  |  saved"}},
      {"row 1  |  saved", 14, {"row 1", "saved"}},
      {"row 40  2.500 s  |  paused  |  saved  |  step 1", 30, {"row 40  2.500 s  |  paused", "saved  |  step 1"}},
      {"a  |  not saved: no space left on device", 16, {"a", "not saved: no", "space left on", "device"}},
      {"a  |  abcdefghij", 4, {"a", "abcd", "efgh", "ij"}},
      {"", 10, {""}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    const std::vector<std::string> lines = statusLines(c.status, c.width, chars);
    EXPECT_EQ(lines, c.lines);
    for (const std::string &line : lines)
      EXPECT_LE(float(line.size()), c.width) << line;
  }
}

// The window and its frame fit the screen's work area: the content shrinks, never grows.
TEST(EditorWindow, OpensInsideTheWorkArea) {
  const struct {
    int width, height;
    ScreenRect area;
    int left, top, right, bottom;
    ScreenRect place;
  } cases[] = {
      {1280, 760, {0, 0, 1920, 1050}, 0, 0, 0, 0, {0, 0, 1280, 760}},
      {1280, 760, {0, 0, 1280, 720}, 0, 0, 0, 0, {0, 0, 1280, 720}},
      {1280, 760, {0, 32, 1366, 736}, 4, 28, 4, 4, {4, 60, 1280, 704}},
      {1280, 760, {100, 0, 1024, 600}, 2, 20, 2, 2, {102, 20, 1020, 578}},
      {1280, 760, {0, 0, 0, 0}, 0, 0, 0, 0, {0, 0, 1280, 760}}, // no work area known
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width) + "x" + std::to_string(c.area.height));
    const ScreenRect p = placeWindow(c.width, c.height, c.area, c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(p.width, c.place.width);
    EXPECT_EQ(p.height, c.place.height);
    if (p.width != c.width || p.height != c.height) {
      EXPECT_EQ(p.x, c.place.x);
      EXPECT_EQ(p.y, c.place.y);
    }
  }
}

// The status line: the cursor's row and time, the transport, unsaved changes and each
// player as the server sees it, with a real player socket on loopback.
TEST(EditorStatusLine, ShowsTimeTransportAndPlayers) {
  editor::Document doc;
  doc.bpm = 120;
  doc.rpb = 8; // 16 rows a second
  doc.tracks.emplace_back("flash");
  editor::Model model(std::move(doc));
  editor::LinkServer server(model);
  std::string error;
  ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
  Session s(model);
  s.server = &server;
  server.setPlaying(false);
  model.goToRow(40);
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(statusText(s), "row 40  2.500 s  |  no player linked (one joins paused), following  |  saved  |  "
                          "step 1  |  listening on port " + port);

  const int player = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(player, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(player, reinterpret_cast<sockaddr *>(&local), &length);
  const std::string name = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
  ASSERT_EQ(send(player, "hello, synctracker!", 19, 0), 19);
  auto pollUntil = [&](const std::string &wanted) {
    for (int i = 0; i < 500; ++i) {
      server.poll();
      if (statusText(s).find(wanted) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  EXPECT_TRUE(pollUntil(name + " paused at row 40")) << statusText(s);

  server.setPlaying(true);
  const unsigned char row[5] = {3, 0, 0, 0, 42};
  ASSERT_EQ(send(player, row, 5, 0), 5);
  EXPECT_TRUE(pollUntil(name + " row 42")) << statusText(s);
  EXPECT_NE(statusText(s).find("playing, following"), std::string::npos) << statusText(s);

  close(player);
  EXPECT_TRUE(pollUntil(name + " dropped: ")) << statusText(s);
  EXPECT_NE(statusText(s).find("no player linked (one joins playing)"), std::string::npos) << statusText(s);
  model.setKey(1.0f);
  EXPECT_NE(statusText(s).find("unsaved changes"), std::string::npos) << statusText(s);
}

// A fresh editor (no project, no import) with a player linked holds no keys for the player's
// tracks: one Ctrl+S must not empty the player's track files by surprise. The project is
// saved and the message says why the players were not told; Ctrl+E refuses the same way; a
// second Ctrl+S empties them, as the author then asked.
TEST(EditorSaving, EmptyingAPlayersTrackFileTakesASecondPress) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WorkingDirectory cd(dir.path());
  ASSERT_TRUE(cd.ok());
  std::string error;
  {
    editor::Document release;
    release.tracks.emplace_back("flash");
    release.tracks[0].set(track_key{0, 1.0f, KEY_STEP});
    release.tracks.emplace_back("spare"); // no keys in its file either: nothing to lose
    ASSERT_TRUE(editor::writeTrackFiles(release, ".", error)) << error;
  }
  const auto fileSize = [&](const char *name) { return test_support::readFile(dir.file(name)).size(); };
  ASSERT_EQ(fileSize("sync_flash.track"), 13u);

  editor::Model model;
  editor::LinkServer server(model);
  ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
  Session s(model);
  s.server = &server;
  s.projectPath = dir.file("sync-project.json");
  editor_test::Player player;
  player.track("flash");
  player.track("spare");
  ASSERT_TRUE(editor_test::connect(server, player));
  ASSERT_TRUE(editor_test::pumpUntil(server, {&player}, [&] { return server.requestedTracks().size() == 2; }));

  ASSERT_TRUE(saveProject(s));
  EXPECT_EQ(s.view.message, "saved " + s.projectPath + "; players not told to save: that would "
                            "empty the track files of flash, which hold keys (Ctrl+S again to empty them)");
  // A pause sent after the save reaches the player after anything the save sent.
  server.setPlaying(false);
  ASSERT_TRUE(editor_test::pumpUntil(server, {&player}, [&] { return !player.pauses.empty(); }));
  EXPECT_EQ(fileSize("sync_flash.track"), 13u);
  editor::Document saved;
  ASSERT_TRUE(editor::loadProject(s.projectPath, saved, error)) << error;
  EXPECT_EQ(saved.tracks.size(), 2u) << "the tracks a connected player asks for are saved";

  perform(s, Action::ExportTracks);
  EXPECT_EQ(s.view.message, "track files not written: that would empty the track files of flash, "
                            "which hold keys (Ctrl+E again to empty them)");
  EXPECT_EQ(fileSize("sync_flash.track"), 13u);

  perform(s, Action::Save);
  EXPECT_NE(s.view.message.find("players not told to save"), std::string::npos)
      << "a press confirms only right after the same key's first: " << s.view.message;
  perform(s, Action::Save);
  EXPECT_EQ(s.view.message, "saved " + s.projectPath) << "the second press goes ahead";
  EXPECT_TRUE(editor_test::pumpUntil(server, {&player}, [&] { return fileSize("sync_flash.track") == 4u; }));
}

// A player running in another directory (or on another machine) asks for tracks the editor
// holds no keys for and that no edit touched: its save would empty its files, which the
// editor cannot see. Ctrl+S saves the project, names them on the status line and the
// console, and tells the players only at the next press; a track the author emptied is his.
TEST(EditorSaving, APlayerElsewhereIsAskedForFirstToo) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string error;
  editor::Document doc;
  doc.tracks.emplace_back("emptied"); // the author sets and deletes a key below
  editor::Model model(std::move(doc));
  editor::LinkServer server(model);
  ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
  Session s(model);
  s.server = &server;
  s.projectPath = dir.file("sync-project.json"); // no track files beside it
  ASSERT_TRUE(model.setKey(1.0f));
  ASSERT_TRUE(model.deleteSelection());
  TempDir elsewhere;
  WorkingDirectory cd(elsewhere.path()); // where the player writes its files
  editor_test::Player player;
  for (const char *name : {"emptied", "flash", "cam.x", "cam.y", "palette.x"})
    player.track(name);
  ASSERT_TRUE(editor_test::connect(server, player));
  ASSERT_TRUE(editor_test::pumpUntil(server, {&player}, [&] { return server.requestedTracks().size() == 5; }));

  testing::internal::CaptureStdout();
  ASSERT_TRUE(saveProject(s));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[INFO]: players not told to save: their save could empty the track files of flash, cam.x, cam.y, "
            "palette.x; Ctrl+S again to empty them\n");
  EXPECT_EQ(s.view.message, "saved " + s.projectPath + "; players not told to save: that could empty the track "
                            "files of flash, cam.x, cam.y and 1 more, which have no keys here and were never "
                            "edited (a player's files may hold keys) (Ctrl+S again to empty them)");
  EXPECT_TRUE(fs::exists(s.projectPath)) << "the project is saved";
  server.setPlaying(false); // after anything the save sent
  ASSERT_TRUE(editor_test::pumpUntil(server, {&player}, [&] { return !player.pauses.empty(); }));
  EXPECT_FALSE(fs::exists(elsewhere.file("sync_flash.track"))) << "the player was told to save";

  testing::internal::CaptureStdout();
  perform(s, Action::Save);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.view.message, "saved " + s.projectPath) << "the second press goes ahead";
  EXPECT_TRUE(editor_test::pumpUntil(server, {&player}, [&] {
    return fs::exists(elsewhere.file("sync_flash.track")) && fs::exists(elsewhere.file("sync_emptied.track"));
  }));
}

// A restarted editor gives the players the transport its project kept: a paused one stays
// paused at its row (a player keeps running across the editor's restart), a playing one plays.
// Saving keeps the transport of the moment.
TEST(EditorTransport, TheProjectKeepsItAndTheNextStartRestoresIt) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string project = dir.file("sync-project.json");
  std::string error;
  {
    editor::Model model;
    model.trackIndex("flash");
    editor::LinkServer server(model);
    Session s(model);
    s.server = &server;
    s.projectPath = project;
    server.setPlaying(false);
    model.goToRow(135);
    ASSERT_TRUE(saveProject(s)) << s.view.message;
  }
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "kept playing" : "kept paused");
    editor::Document doc;
    ASSERT_TRUE(readProject(project, doc, error)) << error;
    EXPECT_EQ(doc.transport.playing, playing);
    EXPECT_EQ(doc.transport.row, 135);
    editor::Model model(std::move(doc));
    editor::LinkServer server(model);
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
    Session s(model);
    s.server = &server;
    s.projectPath = project;
    restoreTransport(s);
    EXPECT_EQ(server.playing(), playing);
    EXPECT_EQ(model.cursor().row, 135);
    editor_test::Player player;
    player.track("flash");
    ASSERT_TRUE(editor_test::connect(server, player));
    ASSERT_TRUE(editor_test::pumpUntil(server, {&player}, [&] { return !player.pauses.empty(); }));
    EXPECT_EQ(player.pauses, std::vector<int>{playing ? 0 : 1});
    EXPECT_EQ(player.rows, playing ? std::vector<int>{} : std::vector<int>{135});
    // The next save keeps the transport of the moment: now playing.
    server.setPlaying(true);
    ASSERT_TRUE(saveProject(s)) << s.view.message;
  }
}

// A configuration whose tempo differs from the project's (which wins) is named at the start
// and on the status line while they differ; Ctrl+K takes it as an undoable edit.
TEST(EditorTempo, AConfigurationThatDiffersIsNamedAndTakenByAKey) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WorkingDirectory cd(dir.path());
  ASSERT_TRUE(cd.ok());
  ASSERT_TRUE(dir.write("configuration.json", R"({"music": {"BPM": 140}, "sync": {"RPB": 8}})"));
  ASSERT_TRUE(dir.write("sync-project.json", "{\"format\": \"shader-system-sync-project\", \"version\": 1, "
                                             "\"bpm\": 120, \"rpb\": 4, \"tracks\": []}"));
  Options options;
  options.projectPath = "sync-project.json";
  editor::Document doc;
  std::string error;
  ASSERT_TRUE(readProject(options.projectPath, doc, error)) << error;
  editor::Model model;
  Session s(model);
  ASSERT_TRUE(readConfiguration(options, doc, error, &s)) << error;
  model.reset(std::move(doc));
  const std::string difference = "configuration.json: 140 BPM, 8 rows a beat; the project: 120 BPM, 4 rows a beat "
                                 "(Ctrl+K takes the configuration's)";
  testing::internal::CaptureStdout();
  reportTempoDifference(s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[INFO]: " + difference + "\n");
  EXPECT_NE(statusText(s).find(difference), std::string::npos) << statusText(s);
  EXPECT_EQ(model.document().bpm, 120) << "the project's wins until asked";

  const Binding *k = findBinding(GLFW_KEY_K, MOD_CTRL);
  ASSERT_NE(k, nullptr);
  perform(s, k->action);
  EXPECT_EQ(model.document().bpm, 140);
  EXPECT_EQ(model.document().rpb, 8);
  EXPECT_EQ(tempoDifference(s), "");
  EXPECT_EQ(statusText(s).find("Ctrl+K"), std::string::npos) << statusText(s);
  EXPECT_TRUE(model.modified());
  perform(s, Action::Undo);
  EXPECT_EQ(tempoDifference(s), difference);

  // The same tempo: nothing said.
  editor::Model same;
  Session t(same);
  editor::Document fresh;
  ASSERT_TRUE(readConfiguration(options, fresh, error, &t)) << error;
  same.reset(std::move(fresh));
  testing::internal::CaptureStdout();
  reportTempoDifference(t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// File > Save as, Open and New keep the author's work: Save as writes the new file
// atomically and works on it from then on, asking before it replaces another file; New and
// Open over unsaved changes ask first; a file that cannot be opened changes nothing; an opened
// project's autosave is offered back; a new project takes the configuration's tracks.
TEST(EditorFiles, SaveAsOpenAndNewLoseNothing) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WorkingDirectory cd(dir.path());
  ASSERT_TRUE(cd.ok());
  ASSERT_TRUE(dir.write("configuration.json", R"({"music": {"BPM": 140}, "sync": {"RPB": 8},
    "tracks": [{"type": "float1", "name": {"variable": "flash", "track": "flash"}}]})"));
  Options options;
  options.projectPath = "first.json";
  editor::Document doc;
  std::string error;
  editor::Model model;
  Session s(model);
  ASSERT_TRUE(readConfiguration(options, doc, error, &s)) << error;
  model.reset(std::move(doc));
  editor::Autosave autosave(options.projectPath);
  s.projectPath = options.projectPath;
  s.autosave = &autosave;
  ASSERT_TRUE(model.setKey(0.5f));
  ASSERT_TRUE(saveProject(s)) << s.view.message;
  const std::string first = test_support::readFile("first.json");
  ASSERT_TRUE(model.setKey(0.25f));
  ASSERT_TRUE(autosave.keepNow(model, error)) << error;
  ASSERT_TRUE(fs::exists("first.json.autosave"));

  // Save as: a new file, the old one as it was; the editor works on the new one, and the old
  // file's autosave, whose work the new file holds, goes.
  ASSERT_TRUE(saveProjectAs(s, "second.json", false)) << s.view.message;
  EXPECT_FALSE(fs::exists("first.json.autosave"));
  EXPECT_FALSE(fs::exists("second.json.autosave"));
  EXPECT_EQ(s.projectPath, "second.json");
  EXPECT_EQ(autosave.path(), "second.json.autosave");
  EXPECT_EQ(test_support::readFile("first.json"), first);
  editor::Document second;
  ASSERT_TRUE(editor::loadProject("second.json", second, error)) << error;
  EXPECT_EQ(editor_test::keysOf(second, "flash"), "0=0.25");
  EXPECT_FALSE(model.modified());
  // Over another existing file: only once asked.
  EXPECT_FALSE(saveProjectAs(s, "first.json", false));
  EXPECT_TRUE(s.view.askOverwrite);
  EXPECT_EQ(test_support::readFile("first.json"), first);
  EXPECT_EQ(s.projectPath, "second.json");

  // Open over unsaved changes asks first; a damaged file changes nothing.
  ASSERT_TRUE(model.setKey(0.75f));
  requestFile(s, View::FileBox::Open);
  EXPECT_TRUE(s.view.askDiscard);
  EXPECT_EQ(s.view.openFile, View::FileBox::None) << "no path box before the answer";
  ASSERT_TRUE(dir.write("damaged.json", "{ not json"));
  EXPECT_FALSE(openProject(s, "damaged.json"));
  EXPECT_NE(s.view.message.find("damaged.json:1:"), std::string::npos) << s.view.message;
  EXPECT_EQ(editor_test::keysOf(model.document(), "flash"), "0=0.75");
  EXPECT_EQ(s.projectPath, "second.json");
  // An autosave beside the opened project is offered back.
  {
    editor::Document kept;
    ASSERT_TRUE(editor::loadProject("first.json", kept, error)) << error;
    ASSERT_TRUE(kept.tracks[0].set({4, 9.0f, KEY_STEP}));
    ASSERT_TRUE(editor::writeFileAtomically("first.json.autosave", editor::projectText(kept), error)) << error;
  }
  ASSERT_TRUE(openProject(s, "first.json")) << s.view.message;
  EXPECT_EQ(editor_test::keysOf(model.document(), "flash"), "0=0.5");
  EXPECT_FALSE(model.modified());
  EXPECT_TRUE(s.view.offerAutosave);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(restoreAutosave(s));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(editor_test::keysOf(model.document(), "flash"), "0=0.5 4=9");
  EXPECT_TRUE(model.modified());

  // New: not over an existing file; the configuration's tempo and tracks, unsaved until Ctrl+S.
  EXPECT_FALSE(newProject(s, "second.json"));
  EXPECT_EQ(s.projectPath, "first.json");
  ASSERT_TRUE(newProject(s, "third.json")) << s.view.message;
  EXPECT_EQ(s.projectPath, "third.json");
  EXPECT_EQ(editor_test::keysOf(model.document(), "flash"), "");
  EXPECT_EQ(model.document().bpm, 140);
  EXPECT_EQ(model.document().rpb, 8);
  EXPECT_TRUE(model.modified());
  EXPECT_FALSE(fs::exists("third.json"));
  ASSERT_TRUE(saveProject(s)) << s.view.message;
  EXPECT_TRUE(fs::exists("third.json"));
  editor::Document again;
  ASSERT_TRUE(editor::loadProject("second.json", again, error)) << error;
  EXPECT_EQ(editor_test::keysOf(again, "flash"), "0=0.25") << "no file but the new one was written";
}

// Quitting with nothing unsaved but the players paused elsewhere than the project file says:
// the next start takes that transport back without asking, and the side file goes.
TEST(EditorTransport, AQuitWithNothingUnsavedKeepsWhereThePlayersWereLeft) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string project = dir.file("sync-project.json");
  std::string error;
  {
    editor::Model model;
    model.trackIndex("flash");
    editor::LinkServer server(model);
    editor::Autosave autosave(project);
    Session s(model);
    s.server = &server;
    s.autosave = &autosave;
    s.projectPath = project;
    ASSERT_TRUE(saveProject(s)) << s.view.message; // playing, row 0
    server.setPlaying(false);
    model.goToRow(200);
    ASSERT_FALSE(model.modified());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(keepUnsavedWork(s)) << s.view.message;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no unsaved changes to announce";
    EXPECT_TRUE(autosave.pending());
  }
  editor::Document doc;
  ASSERT_TRUE(readProject(project, doc, error)) << error;
  EXPECT_TRUE(doc.transport.playing) << "the project file is only written by a save";
  editor::Model model(std::move(doc));
  editor::LinkServer server(model);
  editor::Autosave autosave(project);
  Session s(model);
  s.server = &server;
  s.autosave = &autosave;
  s.projectPath = project;
  restoreTransport(s);
  s.savedTransport = model.document().transport;
  editor::Document kept;
  ASSERT_TRUE(autosave.restore(kept, error)) << error;
  ASSERT_TRUE(editor::takesOnlyTransport(kept, model.document())) << "else the start would ask in a window";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(offerAutosave(nullptr, s));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[INFO]: the players are paused at row 200, as at the last quit\n");
  EXPECT_FALSE(server.playing());
  EXPECT_EQ(model.cursor().row, 200);
  EXPECT_FALSE(autosave.pending());
  EXPECT_FALSE(model.modified());
}

} // namespace
