// The editor link end to end: the real player on a private X server, a scripted editor on
// 127.0.0.1:1338 of a private network. The test shader paints the track variables as flat
// colours and the frame's row as a colour code, so every window read tells which row a frame
// was drawn for and what it showed. Covered: values from track files until the editor
// answers, key edits in the next frames, pause, seek, reconnection, save, and the release run
// playing the saved files.
#include "editor_peer.h"
#include "player_process.h"
#include "private_network_environment.h"
#include "track_file.h"
#include "virtual_display.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using display_test::Rgb;
using display_test::VirtualDisplay;
using test_support::Clock;
using test_support::EditorPeer;
using test_support::RowReport;
using test_support::TrackKey;
using player_test::Options;
using player_test::TempDir;

namespace {

const uint16_t EDITOR_PORT = 1338;
const char *const TITLE = "e2e : editor";
// 750 BPM at 8 rows per beat: 100 rows a second, so a row is 10 ms and the row code in the
// picture changes faster than frames at 60 Hz.
const double ROWS_PER_SECOND = 100.0;
const uint8_t STEP = 0, LINEAR = 1, SMOOTH = 2;
const uint32_t LEVEL = 0, TINT_X = 1, TINT_Y = 2, TINT_Z = 3; // tracks in request order
const int TOLERANCE = 3;                                      // per channel, of 255

std::string configuration(bool release) {
  return std::string("{\"demo\": {\"release\": ") + (release ? "true" : "false") +
         ", \"group\": \"e2e\", \"name\": \"editor\"},\n"
         " \"screen\": {\"width\": 160, \"height\": 120},\n"
         " \"music\": {\"file\": \"no-such-music.ogg\", \"BPM\": 750, \"frequency\": 44100},\n"
         " \"sync\": {\"host\": \"127.0.0.1\", \"RPB\": 8},\n"
         " \"shaders\": {\"vertex\": \"quad.vert\", \"fragment\": \"bands.frag\",\n"
         "               \"majorVersion\": 3, \"minorVersion\": 3},\n"
         " \"tracks\": [{\"type\": \"float1\", \"name\": {\"variable\": \"level\", \"track\": "
         "\"level\"}},\n"
         "            {\"type\": \"float3\", \"name\": {\"variable\": \"tint\", \"track\": "
         "\"tint\"}}]}\n";
}

// Four bands across the configured width: "level" in red, "tint", the row code (row modulo
// 256 in red, row / 256 in green, blue full as a marker), black.
const char *const FRAGMENT =
    "#version 330 core\n"
    "uniform float time;\n"
    "uniform vec2 resolution;\n"
    "uniform float level;\n"
    "uniform vec3 tint;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  float band = floor(gl_FragCoord.x / (resolution.x / 4.0));\n"
    "  float row = floor(time * 100.0);\n"
    "  if (band < 1.0) colour = vec4(level, 0.0, 0.0, 1.0);\n"
    "  else if (band < 2.0) colour = vec4(tint, 1.0);\n"
    "  else if (band < 3.0) colour = vec4(mod(row, 256.0) / 255.0,\n"
    "                                     mod(floor(row / 256.0), 256.0) / 255.0, 1.0, 1.0);\n"
    "  else colour = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n";

using Key = TrackKey;

std::string trackFile(const std::vector<Key> &keys) {
  return test_support::textOf(test_support::trackFileBytes(keys));
}

std::string hex(const std::string &bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes)
    out << std::hex << (c < 16 ? "0" : "") << int(c) << ' ';
  return out.str();
}

int channel(double value) { return int(std::lround(value * 255.0)); }

bool near(int seen, int expected) { return std::abs(seen - expected) <= TOLERANCE; }

// What one window read shows.
struct Frame {
  int level = 0;  // red of the level band
  Rgb tint{};     // the tint band
  int row = -1;   // the row the frame was drawn for, from the code band
  std::string describe() const {
    std::ostringstream out;
    out << "level " << level << ", tint (" << tint[0] << ", " << tint[1] << ", " << tint[2]
        << "), row " << row;
    return out.str();
  }
};

// The player, its window and the editor, for one scripted session.
class Session {
public:
  Session(VirtualDisplay &display, std::unique_ptr<EditorPeer> &editor)
      : display(display), editor(editor) {}

  // The window, once it shows the test shader's picture.
  bool findWindow(Clock::duration timeout) {
    return test_support::waitUntil(
        [&] {
          window = display.findWindow(TITLE);
          return window != 0 && read();
        },
        timeout);
  }

  // For a failure's message where no picture shows: what a look for it finds, and where the
  // player's threads and the X server's stand.
  std::string whyNoPicture(int player) const {
    std::ostringstream out;
    if (const unsigned long shown = display.findWindow(TITLE)) {
      out << "the window is " << display.describeWindow(shown) << "; the bands read";
      for (const Rgb &p : display.pixels(shown, bands()))
        out << " (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
    } else {
      out << "no window titled \"" << TITLE << "\" is shown";
    }
    out << player_test::stacksOf(player, "the player's threads")
        << player_test::stacksOf(display.serverProcess(), "the X server's threads");
    return out.str();
  }

  // The bands at 20 picture pixels above the picture's bottom edge; the picture fills a window
  // of its proportions, `scale` window pixels to a picture pixel.
  std::vector<std::array<int, 2>> bands() const {
    return {{{20 * scale, 20 * scale}}, {{60 * scale, 20 * scale}}, {{100 * scale, 20 * scale}}};
  }

  // One read of the bands.
  std::optional<Frame> read() const {
    const auto px = display.pixels(window, bands());
    if (px.size() != 3 || px[2][2] < 255 - TOLERANCE)
      return std::nullopt; // no shader output (yet)
    Frame f;
    f.level = px[0][0];
    f.tint = px[1];
    f.row = px[2][0] + 256 * px[2][1];
    return f;
  }

  // Reads frames until `done` accepts one; the last frame read goes to `last`.
  bool waitFor(const std::function<bool(const Frame &)> &done, Clock::duration timeout,
               Frame *last = nullptr) const {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (auto f = read()) {
        if (last != nullptr)
          *last = *f;
        if (done(*f))
          return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  bool waitForLevel(double value, Frame *last) const {
    return waitFor([&](const Frame &f) { return near(f.level, channel(value)); }, 10s, last);
  }

  size_t reportCount() const { return editor->rowReports().size(); }

  VirtualDisplay &display;
  std::unique_ptr<EditorPeer> &editor; // made when the editor comes up
  unsigned long window = 0;
  int scale = 1;
};

// Sends a key edit right after a fresh row report and reads frames until the new value
// shows. Every frame drawn four rows (40 ms, between two and three frames at 60 Hz) or more
// after the send must show it. A repeated attempt sends a slightly different value, so that
// it shows as a change again.
void expectEditShowsAtOnce(Session &s, float target) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const float value = target - 0.05f * float(attempt);
    const size_t before = s.reportCount();
    ASSERT_TRUE(s.editor->waitFor([&](auto &, auto &r) { return r.size() > before; }, 5s))
        << "no row reports while playing";
    const int32_t sentRow = s.editor->rowReports().back().row;
    ASSERT_TRUE(s.editor->setKey(LEVEL, 0, value, STEP));
    const auto sentAt = Clock::now();

    std::vector<Frame> stale;
    Frame last;
    const bool shown = s.waitFor(
        [&](const Frame &f) {
          if (near(f.level, channel(value)))
            return true;
          if (f.row >= sentRow + 4)
            stale.push_back(f);
          return false;
        },
        10s, &last);
    const auto shownAt = Clock::now();
    ASSERT_TRUE(shown) << "the key edit to " << value << " never showed; last frame: "
                       << last.describe();

    // Had this thread been held up between the report and the send, the limit would be
    // too tight: measure again.
    const auto reports = s.editor->rowReports();
    bool late = false;
    for (const RowReport &r : reports)
      late = late || (r.at < sentAt && r.row >= sentRow + 1);
    if (late)
      continue;
    for (const Frame &f : stale)
      ADD_FAILURE() << "a frame drawn for row " << f.row << ", 40 ms after the edit sent at row "
                    << sentRow << ", still shows the old value: " << f.describe();
    std::printf("key edit to %.2f seen %.1f ms after it was sent\n", double(value),
                std::chrono::duration<double, std::milli>(shownAt - sentAt).count());
    return;
  }
  ADD_FAILURE() << "could not send an edit right after a row report in three attempts";
}

void pressEscape(unsigned long window) { player_test::pressEscape(std::to_string(window)); }

// The player calls port 1338: in a network of this program's own, that port is the test's.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();

class EditorEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(display.ok()) << display.error();
    // The player and xdotool run on the private server.
    display.shareWithChildren();
    ASSERT_TRUE(player_test::writeQuadDemo(dir, configuration, "bands.frag", FRAGMENT));
  }

  // A screen larger than the configured 160 x 120, so that the release run's full-screen
  // window differs from the configured size.
  VirtualDisplay display{320, 240};
  TempDir dir;
  // Listens only once the editor comes up, in the test.
  std::unique_ptr<EditorPeer> editor;
};

} // namespace

TEST_F(EditorEndToEnd, EditsPauseSeekSaveAndReleasePlayback) {
  // Before the editor answers, "level" comes from its track file; "tint" has none.
  dir.write("sync_level.track", trackFile({{0, 0.2f, STEP}}));
  const std::vector<Key> savedLevel{{0, 0.6f, LINEAR}, {100, 0.8f, SMOOTH}};
  Session s(display, editor);

  Options authoring;
  authoring.alsoStacksOf = display.serverProcess();
  authoring.whileRunning = [&](int pid) {
    ASSERT_TRUE(s.findWindow(30s))
        << "the player's window never showed a picture; " << s.whyNoPicture(pid);
    Frame f;
    EXPECT_TRUE(s.waitForLevel(0.2, &f)) << "level from the track file; saw " << f.describe();
    EXPECT_EQ(f.tint, (Rgb{0, 0, 0})) << "a track without a file is 0";

    // The editor comes up; the player finds it within frames and asks for its tracks in
    // configuration order, the vector's components in x, y, z order.
    editor = std::make_unique<EditorPeer>(EDITOR_PORT);
    ASSERT_TRUE(editor->ok()) << editor->error();
    ASSERT_TRUE(editor->waitLinked(10s)) << "the player did not connect and greet";
    const std::vector<std::string> names{"level", "tint.x", "tint.y", "tint.z"};
    ASSERT_TRUE(editor->waitFor([&](auto &q, auto &) { return q.size() >= names.size(); }, 5s));
    EXPECT_EQ(editor->trackRequests(), names);

    // The editor's keys replace the file's: an empty track is 0 until they arrive.
    ASSERT_TRUE(editor->setKey(LEVEL, 0, 0.5f, STEP));
    ASSERT_TRUE(editor->setKey(TINT_X, 0, 0.25f, STEP));
    ASSERT_TRUE(editor->setKey(TINT_Y, 0, 0.5f, STEP));
    ASSERT_TRUE(editor->setKey(TINT_Z, 0, 0.75f, STEP));
    EXPECT_TRUE(s.waitFor(
        [](const Frame &f) {
          return near(f.level, channel(0.5)) && near(f.tint[0], channel(0.25)) &&
                 near(f.tint[1], channel(0.5)) && near(f.tint[2], channel(0.75));
        },
        10s, &f))
        << "keys from the editor; saw " << f.describe();

    // While playing, every frame's new row is reported, in ascending order.
    ASSERT_TRUE(editor->waitFor([](auto &, auto &r) { return r.size() >= 10; }, 5s));
    const auto reports = editor->rowReports();
    for (size_t i = 1; i < reports.size(); ++i)
      EXPECT_GT(reports[i].row, reports[i - 1].row) << "report " << i;

    expectEditShowsAtOnce(s, 0.9f);
    expectEditShowsAtOnce(s, 0.1f);

    // A deleted key: the track is empty again, so 0.
    ASSERT_TRUE(editor->deleteKey(LEVEL, 0));
    EXPECT_TRUE(s.waitForLevel(0.0, &f)) << "after the key's deletion; saw " << f.describe();

    // Pause: the frames go on (each edit shows) but the time stands still and no row is
    // reported. Each edit after the pause is a fence: once it shows, everything sent before
    // it has been handled.
    ASSERT_TRUE(editor->pause(true));
    ASSERT_TRUE(editor->setKey(LEVEL, 0, 0.3f, STEP));
    ASSERT_TRUE(s.waitForLevel(0.3, &f)) << "paused; saw " << f.describe();
    ASSERT_TRUE(editor->setKey(LEVEL, 0, 0.45f, STEP));
    ASSERT_TRUE(s.waitForLevel(0.45, &f)) << "paused; saw " << f.describe();
    const size_t reportsWhilePaused = s.reportCount();
    const int pausedRow = f.row;
    ASSERT_TRUE(editor->setKey(LEVEL, 0, 0.6f, STEP));
    ASSERT_TRUE(s.waitForLevel(0.6, &f)) << "paused; saw " << f.describe();
    EXPECT_EQ(f.row, pausedRow) << "time moved while paused";
    EXPECT_EQ(s.reportCount(), reportsWhilePaused) << "rows reported while paused";

    // A set row moves the time, and the music stays paused.
    ASSERT_TRUE(editor->setRow(2500));
    EXPECT_TRUE(s.waitFor([](const Frame &f) { return std::abs(f.row - 2500) <= 1; }, 10s, &f))
        << "after set row 2500; saw " << f.describe();
    ASSERT_TRUE(editor->setKey(LEVEL, 0, 0.7f, STEP));
    ASSERT_TRUE(s.waitForLevel(0.7, &f));
    EXPECT_LE(std::abs(f.row - 2500), 1) << "time moved while paused after the seek";
    EXPECT_EQ(s.reportCount(), reportsWhilePaused) << "rows reported while paused";

    // Play again: the reports resume from the row that was set.
    ASSERT_TRUE(editor->pause(false));
    ASSERT_TRUE(editor->waitFor([&](auto &, auto &r) { return r.size() > reportsWhilePaused; }, 5s))
        << "no row reports after resuming";
    const int32_t resumedRow = editor->rowReports()[reportsWhilePaused].row;
    EXPECT_GE(resumedRow, 2499);
    EXPECT_LT(resumedRow, 2500 + int(2 * ROWS_PER_SECOND));

    // The link drops: the player reconnects as soon as the editor answers again, asks for
    // every track again and takes the new keys.
    editor->disconnect();
    ASSERT_TRUE(editor->waitLinked(10s)) << "no reconnection";
    ASSERT_TRUE(editor->waitFor([&](auto &q, auto &) { return q.size() >= names.size(); }, 5s));
    EXPECT_EQ(editor->trackRequests(), names);
    for (const Key &k : savedLevel)
      ASSERT_TRUE(editor->setKey(LEVEL, k.row, k.value, k.type));
    ASSERT_TRUE(editor->setKey(TINT_X, 0, 0.25f, STEP));
    ASSERT_TRUE(editor->setKey(TINT_Y, 0, 0.5f, STEP));
    ASSERT_TRUE(editor->setKey(TINT_Z, 0, 0.75f, STEP));
    EXPECT_TRUE(s.waitForLevel(0.8, &f)) << "after reconnecting; saw " << f.describe();

    // Save: every track is written to its file, the link stays up.
    ASSERT_TRUE(editor->saveTracks());
    const std::vector<std::pair<std::string, std::string>> files{
        {"sync_level.track", trackFile(savedLevel)},
        {"sync_tint.x.track", trackFile({{0, 0.25f, STEP}})},
        {"sync_tint.y.track", trackFile({{0, 0.5f, STEP}})},
        {"sync_tint.z.track", trackFile({{0, 0.75f, STEP}})}};
    for (const auto &file : files) {
      const auto end = Clock::now() + 10s;
      std::string bytes;
      while ((bytes = player_test::readFile(dir.file(file.first))) != file.second &&
             Clock::now() < end)
        std::this_thread::sleep_for(10ms);
      EXPECT_EQ(hex(bytes), hex(file.second)) << file.first;
    }
    const size_t afterSave = s.reportCount();
    EXPECT_TRUE(editor->waitFor([&](auto &, auto &r) { return r.size() > afterSave + 3; }, 5s))
        << "the link did not stay up after the save";
    EXPECT_EQ(editor->protocolError(), "");
    editor->disconnect();
    pressEscape(s.window);
  };
  const auto first = player_test::runPlayer(dir, authoring);
  EXPECT_TRUE(first.exited && first.status == 0)
      << "authoring run: status " << first.status << "\n" << first.out << first.err;
  EXPECT_EQ(first.err.find("unknown cmd"), std::string::npos) << first.err;
  if (HasFatalFailure())
    return;

  // Release: full screen, the saved files, no connection attempt and not a word. A fresh
  // listener, as the first run's reconnection attempts may still wait on the old one.
  editor.reset();
  editor = std::make_unique<EditorPeer>(EDITOR_PORT);
  ASSERT_TRUE(editor->ok()) << editor->error();
  const std::string log = player_test::readFile(dir.file("log.txt"));
  Options release;
  release.args = {"release.json"};
  // The full-screen window is the 320x240 screen: the 160x120 picture fills it, twice as large.
  s.scale = 2;
  release.alsoStacksOf = display.serverProcess();
  release.whileRunning = [&](int pid) {
    ASSERT_TRUE(s.findWindow(30s))
        << "the release window never showed a picture; " << s.whyNoPicture(pid);
    Frame f;
    EXPECT_TRUE(s.waitFor(
        [](const Frame &f) {
          return near(f.level, channel(0.8)) && near(f.tint[0], channel(0.25)) &&
                 near(f.tint[1], channel(0.5)) && near(f.tint[2], channel(0.75));
        },
        10s, &f))
        << "the saved tracks; saw " << f.describe();
    EXPECT_EQ(editor->connections(), 0) << "the release run tried to reach the editor";
    pressEscape(s.window);
  };
  const auto second = player_test::runPlayer(dir, release);
  EXPECT_TRUE(second.exited && second.status == 0) << "release run: status " << second.status;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(player_test::readFile(dir.file("log.txt")), log) << "the release run wrote the log";
}
