// The sync bridge against the real sync library: track names per kind, shared tracks, the
// row the device is moved to, values read at the fractional row, the row rate, and the
// editor link to a scripted editor on a loopback port of its own (release mode never
// connects, authoring mode retries every frame, track files serve until the editor
// answers). Runs in a scratch working directory, where the track files live.
#include "engine/cosmonaut.h"
#include "engine/engine.h"

#include "sync/device.h"

#include "editor_peer.h"
#include "temp_dir.h"
#include "track_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using DezuDozore::Cosmonaut;
using DezuDozore::Track;
using test_support::EditorPeer;
using test_support::GreetingScript;
using test_support::TrackKey;
using test_support::waitUntil;

Track track(int type, const std::string &name, const std::string &variable) {
  Track t;
  t.type = type;
  t.track = name;
  t.variable = variable;
  return t;
}

// Writes "sync_<name>.track" in the working directory, as the editor's save does.
void writeTrackFile(const std::string &name, const std::vector<TrackKey> &keys) {
  ASSERT_TRUE(test_support::writeTrackFile("sync_" + name + ".track", keys));
}

const char *name(const sync_track *t) { return t != nullptr ? t->name : "(none)"; }

class BridgeTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(scratch.ok() && inScratch.ok()); }
  void TearDown() override { bridge.cleanUp(); }

  TempDir scratch;
  WorkingDirectory inScratch{scratch.path()};
  Cosmonaut bridge;
};

TEST_F(BridgeTest, EachKindBindsItsSuffixedTracksAndUnknownKindsBindNone) {
  bridge.initialize(120.0, 4);
  bridge.setTracks({track(DezuDozore::FLOAT1, "fade", "brightness"),
                    track(DezuDozore::FLOAT2, "cam", "pan"),
                    track(DezuDozore::FLOAT3, "cam", "eye"),
                    track(DezuDozore::UNKNOWN_KIND, "skip", "skipped")});
  ASSERT_EQ(bridge.gateways.size(), 4u);
  const struct {
    int type;
    const char *variable, *x, *y, *z;
  } expected[] = {{DezuDozore::FLOAT1, "brightness", "fade", "(none)", "(none)"},
                  {DezuDozore::FLOAT2, "pan", "cam.x", "cam.y", "(none)"},
                  {DezuDozore::FLOAT3, "eye", "cam.x", "cam.y", "cam.z"},
                  {DezuDozore::UNKNOWN_KIND, "skipped", "(none)", "(none)", "(none)"}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Cosmonaut::Gateway &g = bridge.gateways[i];
    EXPECT_EQ(g.type, expected[i].type);
    EXPECT_EQ(g.variable, expected[i].variable);
    EXPECT_STREQ(name(g.trackX), expected[i].x);
    EXPECT_STREQ(name(g.trackY), expected[i].y);
    EXPECT_STREQ(name(g.trackZ), expected[i].z);
  }
  // A vector's components share the tracks of another vector of the same name.
  EXPECT_EQ(bridge.gateways[1].trackX, bridge.gateways[2].trackX);
  EXPECT_EQ(bridge.gateways[1].trackY, bridge.gateways[2].trackY);
}

TEST_F(BridgeTest, GatewaysOnOneTrackShareItAndItsValues) {
  writeTrackFile("wave", {{0, 0.0f, 1}, {10, 5.0f, 0}});
  bridge.initialize(120.0, 4);
  bridge.setTracks({track(DezuDozore::FLOAT1, "wave", "a"),
                    track(DezuDozore::FLOAT1, "wave", "b")});
  EXPECT_EQ(bridge.gateways[0].trackX, bridge.gateways[1].trackX);
  bridge.update(4.0);
  EXPECT_DOUBLE_EQ(bridge.gateways[0].valueX, 2.0);
  EXPECT_DOUBLE_EQ(bridge.gateways[1].valueX, 2.0);
}

TEST(RowRate, IsBeatsPerMinuteOverSixtyTimesRowsPerBeat) {
  const struct {
    double bpm;
    int rpb;
    double rate;
  } cases[] = {{120.0, 4, 8.0}, {80.0, 8, 80.0 / 60.0 * 8}, {60.0, 1, 1.0}, {150.0, 6, 15.0}};
  for (const auto &c : cases) {
    Cosmonaut bridge;
    bridge.initialize(c.bpm, c.rpb);
    EXPECT_DOUBLE_EQ(bridge.getRowRate(), c.rate) << c.bpm << " BPM, " << c.rpb << " RPB";
    bridge.cleanUp();
  }
}

TEST_F(BridgeTest, WithoutADeviceEveryValueIsZero) {
  // Never initialised: as if the device could not be created.
  bridge.setTracks({track(DezuDozore::FLOAT3, "cam", "eye"), track(DezuDozore::FLOAT1, "f", "f")});
  ASSERT_EQ(bridge.gateways.size(), 2u);
  bridge.gateways[0].valueX = bridge.gateways[0].valueZ = bridge.gateways[1].valueX = 7.0;
  bridge.update(3.5);
  EXPECT_EQ(bridge.gateways[0].trackX, nullptr);
  EXPECT_EQ(bridge.gateways[0].valueX, 0.0);
  EXPECT_EQ(bridge.gateways[0].valueZ, 0.0);
  EXPECT_EQ(bridge.gateways[1].valueX, 0.0);
}

TEST_F(BridgeTest, TheEnginesFrameStepTurnsSecondsIntoRows) {
  writeTrackFile("fade", {{0, 0.0f, 1}, {80, 80.0f, 0}});
  Engine engine;
  engine.sync().initialize(120.0, 4);
  engine.sync().setTracks({track(DezuDozore::FLOAT1, "fade", "fade")});
  engine.advanceTo(2.5);
  const double value = engine.sync().gateways[0].valueX;
  engine.sync().cleanUp();
  EXPECT_DOUBLE_EQ(value, 20.0);
}

// A frame on a row's start shows that row's keys, even where seconds times the row rate come
// out a hair below the row (the row before would show a step key's old value).
TEST_F(BridgeTest, AFrameOnARowsStartShowsThatRow) {
  const struct {
    double bpm;
    int rpb;
    int row;
    double seconds; // the row's start, as a frame's time gives it
  } cases[] = {{130.0, 8, 117, 6.75}, {61.0, 4, 2013, 495.0}, {120.0, 8, 64, 4.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    writeTrackFile("cut", {{c.row - 1, 1.0f, 0}, {c.row, 2.0f, 0}});
    Engine engine;
    engine.sync().initialize(c.bpm, c.rpb);
    engine.sync().setTracks({track(DezuDozore::FLOAT1, "cut", "cut")});
    engine.advanceTo(c.seconds);
    const double atStart = engine.sync().gateways[0].valueX;
    // Half a row before it is still the row before.
    engine.advanceTo(c.seconds - 0.5 / engine.sync().getRowRate());
    const double before = engine.sync().gateways[0].valueX;
    engine.sync().cleanUp();
    EXPECT_EQ(atStart, 2.0);
    EXPECT_EQ(before, 1.0);
  }
}

int playing(void *) { return 1; }

TEST_F(BridgeTest, TheDeviceMovesToTheFloorOfTheRowAndTracksAreReadAtTheRowItself) {
  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  editor.script("ramp", {{0, 0.0f, 1}, {100, 100.0f, 0}});
  const sync_cb callbacks = {nullptr, nullptr, playing};
  bridge.initialize(120.0, 4);
  bridge.connectPlayer("127.0.0.1", editor.port());
  bridge.setFunctions(&callbacks, &bridge);
  bridge.setTracks({track(DezuDozore::FLOAT1, "ramp", "ramp")});
  // The link comes up, and the keys arrive, during the next updates.
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(0.0);
    return editor.trackRequests().size() == 1;
  }));
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(50.0);
    return bridge.gateways[0].valueX == 50.0;
  }));

  const struct {
    double row;
    int32_t device;
    double value;
  } cases[] = {{10.75, 10, 10.75},        {12.0, 12, 12.0},          {-0.25, -1, 0.0},
               {1e12, INT32_MAX, 100.0}, {-1e12, INT32_MIN, 0.0}, {99.5, 99, 99.5}};
  // Each case's device row differs from the one before, so it is reported; the report of
  // an earlier update may still be on its way, so the test waits for this row to be the
  // latest report rather than for a count.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    bridge.update(c.row);
    EXPECT_NEAR(bridge.gateways[0].valueX, c.value, 1e-4);
    EXPECT_TRUE(editor.waitFor([&](auto &, auto &reports) {
      return !reports.empty() && reports.back().row == c.device;
    })) << "last rows reported: " << testing::PrintToString(editor.rows());
  }
  std::vector<int32_t> latest = editor.rows();
  ASSERT_GE(latest.size(), std::size(cases));
  latest.erase(latest.begin(), latest.end() - std::size(cases));
  EXPECT_EQ(latest, (std::vector<int32_t>{10, 12, -1, INT32_MAX, INT32_MIN, 99}))
      << "one report per update, in order";
}

TEST_F(BridgeTest, ReleaseModeNeverConnects) {
  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  writeTrackFile("fade", {{0, 0.5f, 0}});
  bridge.initialize(80.0, 8);
  bridge.setTracks({track(DezuDozore::FLOAT1, "fade", "fade")});
  for (int frame = 0; frame < 10; ++frame)
    bridge.update(frame * 1.5);
  EXPECT_DOUBLE_EQ(bridge.gateways[0].valueX, 0.5);
  // Any attempt would have been accepted by now: connecting completes inside update.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(editor.connections(), 0);
}

TEST_F(BridgeTest, AuthoringModeTriesToConnectAtEveryUpdateWhileTheEditorIsAway) {
  GreetingScript drop;
  drop.mode = GreetingScript::DropAtOnce;
  EditorPeer editor(0, drop);
  ASSERT_TRUE(editor.ok()) << editor.error();
  bridge.initialize(120.0, 4);
  bridge.connectPlayer("127.0.0.1", editor.port());
  bridge.setTracks({track(DezuDozore::FLOAT1, "fade", "fade")});
  // An attempt refused by the editor is followed by a new one at the next update, never by
  // more than one per update.
  int updates = 0;
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(1.0);
    ++updates;
    EXPECT_LE(editor.connections(), updates);
    return editor.connections() >= 5;
  }));
}

TEST_F(BridgeTest, ALostEditorIsFoundAgainInTheFrameThatNoticesTheLoss) {
  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  editor.script("fade", {{0, 0.75f, 0}});
  bridge.initialize(120.0, 4);
  bridge.connectPlayer("127.0.0.1", editor.port());
  bridge.setTracks({track(DezuDozore::FLOAT1, "fade", "fade")});
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(1.0);
    return bridge.gateways[0].valueX == 0.75;
  }));
  for (int frame = 0; frame < 3; ++frame)
    bridge.update(2.0);
  EXPECT_EQ(editor.connections(), 1) << "no attempts while the link is up";

  editor.disconnect();
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(3.0);
    return editor.connections() == 2;
  }));
  // The greeting and the request go out during the following updates.
  EXPECT_TRUE(waitUntil([&] {
    bridge.update(3.0);
    return editor.trackRequests() == std::vector<std::string>{"fade"};
  })) << "asked again on the new link";
}

TEST_F(BridgeTest, TrackFilesServeUntilTheEditorAnswersThenTheEditorsKeys) {
  writeTrackFile("fade", {{0, 0.25f, 0}});
  writeTrackFile("cam.x", {{0, 1.0f, 0}});
  writeTrackFile("cam.y", {{0, 2.0f, 0}});
  test_support::RefusingPort port; // nobody listens there yet
  ASSERT_TRUE(port.ok());
  bridge.initialize(120.0, 4);
  bridge.connectPlayer("127.0.0.1", port.port());
  bridge.setTracks({track(DezuDozore::FLOAT1, "fade", "fade"),
                    track(DezuDozore::FLOAT2, "cam", "cam")});
  for (int frame = 0; frame < 3; ++frame) {
    bridge.update(5.0);
    EXPECT_DOUBLE_EQ(bridge.gateways[0].valueX, 0.25);
    EXPECT_DOUBLE_EQ(bridge.gateways[1].valueX, 1.0);
    EXPECT_DOUBLE_EQ(bridge.gateways[1].valueY, 2.0);
  }

  port.release();
  EditorPeer editor(port.port());
  ASSERT_TRUE(editor.ok()) << editor.error();
  editor.script("fade", {{0, 0.75f, 0}});
  editor.script("cam.y", {{0, 3.0f, 0}});
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(5.0);
    return bridge.gateways[0].valueX == 0.75 && bridge.gateways[1].valueY == 3.0;
  }));
  EXPECT_EQ(editor.connections(), 1);
  EXPECT_EQ(editor.trackRequests(), (std::vector<std::string>{"fade", "cam.x", "cam.y"}));
  EXPECT_DOUBLE_EQ(bridge.gateways[1].valueX, 0.0) << "the editor has no keys for cam.x";
}

// The transport callbacks get the data the host gave with them: here the bridge, whose row
// rate turns rows into seconds.
double seenRate = 0.0;
int seenRow = 0;
int seenFlag = -1;
void onSetRow(void *data, int row) {
  seenRate = static_cast<const DezuDozore::Cosmonaut *>(data)->getRowRate();
  seenRow = row;
}
void onPause(void *data, int flag) {
  seenRate = static_cast<const DezuDozore::Cosmonaut *>(data)->getRowRate();
  seenFlag = flag;
}

TEST_F(BridgeTest, EditorCommandsReachTheTransportCallbacksWithTheHostsData) {
  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  const sync_cb callbacks = {onPause, onSetRow, nullptr};
  bridge.initialize(80.0, 8);
  bridge.connectPlayer("127.0.0.1", editor.port());
  bridge.setFunctions(&callbacks, &bridge);
  bridge.setTracks({});
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(0.0);
    return editor.linked();
  }));
  ASSERT_TRUE(editor.send({3, 0, 0, 0, 32}));
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(0.0);
    return seenRow == 32;
  }));
  EXPECT_DOUBLE_EQ(seenRate, 80.0 / 60.0 * 8);
  ASSERT_TRUE(editor.send({4, 1}));
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(0.0);
    return seenFlag == 1;
  }));
  EXPECT_TRUE(bridge.gateways.empty());
}

// The editor's save goes on past a file that cannot be written; authoring mode names it.
TEST_F(BridgeTest, AFailedSaveIsReportedWithTheFileAndTheReasonAndTheLinkStays) {
  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  std::FILE *blocker = std::fopen("sync_a", "wb"); // where the directory of "a/b" should be
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  const sync_cb callbacks = {nullptr, onSetRow, nullptr};
  bridge.initialize(80.0, 8, Reporter(Reporter::Style::Authoring));
  bridge.connectPlayer("127.0.0.1", editor.port());
  bridge.setFunctions(&callbacks, &bridge);
  bridge.setTracks({track(DezuDozore::FLOAT1, "a/b", "blocked"), track(DezuDozore::FLOAT1, "fine", "fine")});
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(0.0);
    return editor.linked();
  }));
  // The row command after the save tells when the save has been handled.
  ASSERT_TRUE(editor.send({5, 3, 0, 0, 0, 77}));
  testing::internal::CaptureStderr();
  const bool handled = waitUntil([&] {
    bridge.update(0.0);
    return seenRow == 77;
  });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(handled);
  EXPECT_EQ(err, "[ERROR]: sync: sync_a/b.track: cannot create its directory: Not a directory\n");
  EXPECT_EQ(access("sync_fine.track", F_OK), 0) << "the other track is saved";
  EXPECT_TRUE(editor.linked());
}

// A configured name the editor would refuse (it would drop the link at every request) or that
// would put its file outside the demo's directory is left out where the configuration is
// read, said once with the file and the entry; the other tracks link, play and save.
TEST_F(BridgeTest, ConfiguredNamesTheRuleRefusesAreLeftOutAndTheOthersLinkPlayAndSave) {
  ASSERT_TRUE(test_support::writeFile("configuration.json", R"({"tracks": [
    {"type": "float1", "name": {"variable": "fade", "track": "fade"}},
    {"type": "float1", "name": {"variable": "broken", "track": "line\nbreak"}},
    {"type": "float2", "name": {"variable": "cam", "track": "cam"}},
    {"type": "float3", "name": {"variable": "away", "track": "x/../../outside"}}
  ]})"));
  DezuDozore::Configuration configuration;
  ASSERT_TRUE(configuration.read("configuration.json"));
  EXPECT_EQ(configuration.problems,
            (std::vector<std::string>{
                "configuration.json: tracks[1]: track name \"line\\x0abreak\" holds a control character "
                "(U+000A); the track is left out",
                "configuration.json: tracks[3]: track name \"x/../../outside.x\" has a path part '..' (a "
                "'/' must separate names other than '.' and '..'); the track is left out"}));

  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  editor.script("fade", {{0, 0.5f, 0}});
  editor.script("cam.y", {{0, 2.0f, 0}});
  bridge.initialize(120.0, 4, Reporter(Reporter::Style::Authoring));
  bridge.connectPlayer("127.0.0.1", editor.port());
  testing::internal::CaptureStderr();
  bridge.setTracks(configuration.tracks);
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(1.0);
    return bridge.gateways[0].valueX == 0.5 && bridge.gateways[2].valueY == 2.0;
  }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the configuration has said it";
  EXPECT_EQ(editor.trackRequests(), (std::vector<std::string>{"fade", "cam.x", "cam.y"}));
  EXPECT_EQ(bridge.gateways[1].type, DezuDozore::UNKNOWN_KIND);
  EXPECT_EQ(bridge.gateways[1].trackX, nullptr);
  EXPECT_EQ(bridge.gateways[3].trackX, nullptr);
  ASSERT_TRUE(editor.saveTracks());
  ASSERT_TRUE(editor.setRow(9)); // handled after the save
  ASSERT_TRUE(waitUntil([&] {
    bridge.update(1.0);
    return access("sync_cam.y.track", F_OK) == 0;
  }));
  EXPECT_EQ(access("sync_fade.track", F_OK), 0);
  EXPECT_EQ(access("../outside.x.track", F_OK), -1);
  EXPECT_EQ(editor.connections(), 1) << "the link never dropped";

  // A host that hands the bridge such a name itself hears of it from the bridge.
  Cosmonaut direct;
  direct.initialize(120.0, 4, Reporter(Reporter::Style::Authoring));
  testing::internal::CaptureStderr();
  direct.setTracks({track(DezuDozore::FLOAT1, "../up", "up"), track(DezuDozore::FLOAT1, "ok", "ok")});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ERROR]: sync: track name \"../up\" has a path part '..' (a '/' must separate names other "
            "than '.' and '..'); the track is left out\n");
  EXPECT_EQ(direct.gateways[0].trackX, nullptr);
  EXPECT_STREQ(name(direct.gateways[1].trackX), "ok");
  direct.cleanUp();
}

} // namespace
