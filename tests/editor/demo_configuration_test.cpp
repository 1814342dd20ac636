// The demo's configuration as the editor reads it: the player's tempo, rows per beat,
// soundtrack and tracks, with the player's rules (comments, a byte order mark, the JSON
// conversions, wrong kinds kept at the player's defaults), filling only what the project
// file leaves out.
#include "editor/demo_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

using editor::DemoConfiguration;

// Drives the editor's configuration in its two steps: readDemoConfiguration turns a JSON file into
// a DemoConfiguration plus a list of problems, and applyDemoConfiguration merges that into a
// Document. The reading test writes each case's text to a temporary file and compares every field,
// then tries a path that doesn't exist and a directory. The merging test builds its configuration
// by hand, so it doesn't depend on the reader. Where a case sets nothing, the expected values are
// the defaults: 80 BPM, 8 rows per beat and tune.mp3.
struct ConfigCase {
  const char *name;
  std::string text;
  double bpm;
  int rpb;
  std::string soundtrack;
  std::vector<std::string> tracks;
  std::vector<std::string> problems;
};

TEST(DemoConfiguration, ReadsTheKeysTheEditorNeedsAsThePlayerDoes)
{
  const std::string example = R"({
  "music": { "file": "music/loop.ogg", "BPM": 120, "frequency": 44100 },
  "sync": { "host": "localhost", "RPB": 8 },
  "tracks": [
    { "type": "float1", "name": { "variable": "flash", "track": "flash" } },
    { "type": "float2", "name": { "variable": "camera", "track": "cam" } },
    { "type": "float3", "name": { "variable": "tint", "track": "palette" } }
  ]
})";
  // A track of several components becomes one name per component, with .x, .y and .z added, while
  // a float1 keeps its bare name.
  const std::vector<std::string> exampleTracks = {"flash", "cam.x", "cam.y",
                                                  "palette.x", "palette.y", "palette.z"};
  // A fault costs only the setting or track it concerns, and the rest is still read. In the case
  // of shared tracks, cam.x comes from both the float2 and the float1 but is listed once, the
  // unknown type vec4 is dropped without a problem, and the number 3 turns into the name "3". A
  // refused track of several components is reported once, under its first component. After a
  // syntax error the values already read stay, so RPB is 16 while BPM keeps its default.
  const ConfigCase cases[] = {
      {"the example", example, 120, 8, "music/loop.ogg", exampleTracks, {}},
      {"comments and a byte order mark",
       "\xEF\xBB\xBF// tempo\n{\"music\": {\"BPM\": 140.5 /* fast */}, \"sync\": {\"RPB\": 4}}", 140.5,
       4, "tune.mp3", {}, {}},
      {"nothing set: the player's defaults", "{}", 80, 8, "tune.mp3", {}, {}},
      {"an empty file", "  \n", 80, 8, "tune.mp3", {}, {}},
      {"wrong kinds keep the defaults",
       R"({"music": {"BPM": "fast", "file": 7}, "sync": {"RPB": [1]}})", 80, 8, "7", {},
       {"music/BPM: expected a number, got a string",
        "sync/RPB: expected an integer in the signed 32-bit range, got an array"}},
      {"values the editor cannot divide by", R"({"music": {"BPM": 0}, "sync": {"RPB": -2}})", 80,
       8, "tune.mp3", {},
       {"music/BPM: the editor needs a number above 0 (and at most 100000)",
        "sync/RPB: the editor needs a whole number from 1 to 65536"}},
      {"a section that is not an object",
       R"({"music": "loud", "sync": {"RPB": 4}})", 80, 4, "tune.mp3", {},
       {"music: expected an object, got a string"}},
      {"true counts as 1", R"({"sync": {"RPB": true}})", 80, 1, "tune.mp3", {}, {}},
      {"shared and unknown tracks",
       R"({"tracks": [{"type": "float2", "name": {"track": "cam"}},
                      {"type": "float1", "name": {"track": "cam.x"}},
                      {"type": "vec4", "name": {"track": "odd"}},
                      {"type": "float1", "name": {"track": 3}},
                      {"type": "float1"}]})",
       80, 8, "tune.mp3", {"cam.x", "cam.y", "3"}, {}},
      {"names the track-name rule refuses leave their entries out",
       R"({"tracks": [{"type": "float1", "name": {"track": "flash"}},
                      {"type": "float1", "name": {"track": "bell\u0007"}},
                      {"type": "float2", "name": {"track": "../up"}},
                      {"type": "float3", "name": {"track": "ok/./no"}},
                      {"type": "float1", "name": {"track": "scene/2"}}]})",
       80, 8, "tune.mp3", {"flash", "scene/2"},
       {"<file>: tracks[1]: track name \"bell\\x07\" holds a control character (U+0007); the track is left out",
        "<file>: tracks[2]: track name \"../up.x\" has a path part '..' (a '/' must separate names other than "
        "'.' and '..'); the track is left out",
        "<file>: tracks[3]: track name \"ok/./no.x\" has a path part '.' (a '/' must separate names other than "
        "'.' and '..'); the track is left out"}},
      {"what came before a syntax error counts", "{\"sync\": {\"RPB\": 16}, \"music\": {\"BPM\": }", 80,
       16, "tune.mp3", {}, {"<file>:1:40: Syntax error: value, object or array expected."}},
      {"not an object", "[1, 2]", 80, 8, "tune.mp3", {}, {"<file>: the document is an array, not an object"}},
  };
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const ConfigCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir.write("configuration.json", c.text));
    // A new object for each case, so a field the file doesn't set shows its default and not a
    // value from the case before.
    DemoConfiguration config;
    // Starts as the opposite of what is expected, so the reader has to set it itself.
    bool missing = true;
    // True is expected even for a syntax error or a document that is an array: the return value
    // says the file could be read, and faults in its content go to the problems.
    ASSERT_TRUE(editor::readDemoConfiguration(dir.file("configuration.json"), config, missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(config.bpm, c.bpm);
    EXPECT_EQ(config.rpb, c.rpb);
    EXPECT_EQ(config.soundtrack, c.soundtrack);
    EXPECT_EQ(config.tracks, c.tracks);
    std::vector<std::string> expected;
    for (std::string p : c.problems) {
      if (p.rfind("<file>", 0) == 0)
        p.replace(0, 6, dir.file("configuration.json"));
      expected.push_back(p);
    }
    EXPECT_EQ(config.problems, expected);
  }

  DemoConfiguration config;
  bool missing = false;
  // A file that isn't there is no problem to report: the call returns false, sets the flag and
  // leaves the list empty. A directory also returns false, but with the flag cleared and a
  // message, so a caller can tell the two apart.
  EXPECT_FALSE(editor::readDemoConfiguration(dir.file("none.json"), config, missing));
  EXPECT_TRUE(missing);
  EXPECT_TRUE(config.problems.empty());
  EXPECT_FALSE(editor::readDemoConfiguration(dir.path(), config, missing)) << "a directory";
  EXPECT_FALSE(missing);
  EXPECT_EQ(config.problems, std::vector<std::string>{dir.path() + ": is a directory"});
}

// The project file's own settings win; what it leaves out comes from the configuration,
// the soundtrack made relative to the project file; configured tracks come first, in
// configuration order, after the project's own.
TEST(DemoConfiguration, FillsWhatTheProjectLeavesOut)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // The project paths and the soundtrack below are relative, so they are resolved inside the
  // temporary directory and not wherever the tests were started.
  WorkingDirectory cd(dir.path());
  ASSERT_TRUE(cd.ok());
  DemoConfiguration config;
  config.bpm = 120;
  config.rpb = 8;
  config.soundtrack = "music/loop.ogg";
  config.tracks = {"flash", "cam.x", "cam.y"};

  editor::Document fresh;
  editor::applyDemoConfiguration(config, "sync-project.json", fresh);
  // At 120 BPM a beat lasts 0.5 s, and 135 rows at 8 a beat are 16.875 beats, which makes 8.4375
  // s. That number is exact in binary, so plain equality holds.
  EXPECT_EQ(fresh.rowSeconds(135), 8.4375) << "row 135 at 120 BPM and 8 rows a beat";
  EXPECT_EQ(fresh.rpb, 8);
  EXPECT_EQ(fresh.soundtrack, "music/loop.ogg");
  ASSERT_EQ(fresh.tracks.size(), 3u);
  EXPECT_EQ(fresh.tracks[0].name(), "flash");
  EXPECT_EQ(fresh.tracks[2].name(), "cam.y");

  editor::Document elsewhere;
  editor::applyDemoConfiguration(config, "projects/show.json", elsewhere);
  // The soundtrack is relative to the demo's directory, but the project file sits one level below
  // it, hence the leading "..".
  EXPECT_EQ(elsewhere.soundtrack, "../music/loop.ogg");

  editor::Document set;
  set.bpm = 100;
  set.soundtrack = "other.ogg";
  // These flags mark what the project file itself set, and they decide what is kept. The rows per
  // beat aren't marked, so they are taken from the configuration.
  set.given.bpm = set.given.soundtrack = true;
  // Asking for the index of an unknown name adds the track, which gives the document one of the
  // configured tracks beforehand.
  set.trackIndex("cam.y");
  editor::applyDemoConfiguration(config, "sync-project.json", set);
  EXPECT_EQ(set.bpm, 100);
  EXPECT_EQ(set.rpb, 8);
  EXPECT_EQ(set.soundtrack, "other.ogg");
  // Three and not four, since cam.y is already there and isn't added again. It keeps its place at
  // the front, and flash and cam.x follow in configuration order.
  ASSERT_EQ(set.tracks.size(), 3u);
  EXPECT_EQ(set.tracks[0].name(), "cam.y");
  EXPECT_EQ(set.tracks[1].name(), "flash");
  EXPECT_EQ(set.tracks[2].name(), "cam.x");
}

} // namespace
