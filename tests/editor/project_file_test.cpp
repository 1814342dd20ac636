// The project file: its layout (one key per line), exact floats, atomic saving, the table of
// damaged and foreign files refused with file, line and fault, the leftovers of killed saves,
// and autosave to a side file.
#include "editor/project_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/autosave.h"
#include "editor/project_read.h"
#include "editor_support.h"
#include "temp_dir.h"

namespace {

using editor_test::readFile;
using editor::Document;
using editor_test::addKeys;
using editor_test::keysOf;

// The expected text is compared as a whole, so a change in spacing, key order or number formatting
// fails here. A Document whose transport was never set still writes the transport line, with
// playing true and row 0.
TEST(ProjectFile, LayoutHasOneKeyPerLine)
{
  Document doc;
  doc.bpm = 128;
  doc.rpb = 4;
  doc.soundtrack = "music \"final\".ogg";
  doc.bookmarks = {0, 64};
  // Each entry is row=value, with the interpolation after a slash. 16=-2 names none and comes out
  // as "step" below.
  addKeys(doc, "cam.x", "0=1.5/linear 16=-2");
  // An empty key list still creates the track, which is why tracks[1] exists for the two calls
  // that follow.
  addKeys(doc, "fade", "");
  doc.tracks[1].set(track_key{2, 0.2f, KEY_SMOOTH}); // typed values stay as typed
  doc.tracks[1].set(track_key{3, 0.8f, KEY_STEP});
  // Floats are written with just enough digits to read back the same: 0.2f becomes 0.2, not the
  // longer decimal of the stored float.
  EXPECT_EQ(editor::projectText(doc), R"({
  "format": "shader-system-sync-project",
  "version": 1,
  "bpm": 128,
  "rpb": 4,
  "soundtrack": "music \"final\".ogg",
  "bookmarks": [0, 64],
  "transport": {"playing": true, "row": 0},
  "tracks": [
    {"name": "cam.x", "keys": [
      [0, 1.5, "linear"],
      [16, -2, "step"]
    ]},
    {"name": "fade", "keys": [
      [2, 0.2, "smooth"],
      [3, 0.8, "step"]
    ]}
  ]
}
)");
}

TEST(ProjectFile, ValuesAndTempoComeBackExactly)
{
  Document doc;
  doc.bpm = 174.3;
  doc.rpb = 6;
  int t = doc.trackIndex("v");
  // Values that a careless conversion would change: the sign of -0.0f, the ends of the float
  // range, the smallest denormal, and 1/3, which has no finite decimal. 16777217 is 2^24 + 1,
  // which a float cannot hold, so the array already stores 16777216.
  const float values[] = {0.1f, -0.0f, 1.0f / 3.0f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN,
                          16777217.0f, 2.71828183f};
  // Nine keys land on rows -6, -3, 0 and so on up to 18, so negative rows are covered too. i % 4
  // cycles through the four interpolation types.
  for (int i = 0; i < static_cast<int>(sizeof values / sizeof values[0]); ++i)
    doc.tracks[t].set(track_key{i * 3 - 6, values[i], static_cast<key_type>(i % 4)});
  // A track without keys must survive the round trip as well; it becomes the second of the three
  // tracks counted below.
  doc.trackIndex("empty");
  doc.trackIndex("ünïcode name/with slash");

  Document back;
  std::string error;
  ASSERT_TRUE(editor::parseProject(editor::projectText(doc), "p.json", back, error)) << error;
  // An exact comparison on purpose: 174.3 has no finite binary form, so the file must carry enough
  // digits to give back the same double.
  EXPECT_EQ(back.bpm, 174.3);
  EXPECT_EQ(back.rpb, 6);
  // Asserted rather than expected, because the lines below index the tracks and would read past
  // the end if one were lost.
  ASSERT_EQ(back.tracks.size(), 3u);
  EXPECT_EQ(back.tracks[2].name(), "ünïcode name/with slash");
  ASSERT_EQ(back.tracks[0].keyCount(), doc.tracks[0].keyCount());
  for (int i = 0; i < doc.tracks[0].keyCount(); ++i) {
    const track_key &a = doc.tracks[0].key(i), &b = back.tracks[0].key(i);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.type, b.type);
    // Compares the bits, since == treats -0.0f and 0.0f as equal and would miss a lost sign.
    EXPECT_EQ(memcmp(&a.value, &b.value, sizeof(float)), 0) << a.value << " came back as " << b.value;
  }
  EXPECT_EQ(editor::projectText(back), editor::projectText(doc));
}

// The transport goes into the file and comes back; a file without it (an earlier version's)
// plays from row 0, as those editors did.
TEST(ProjectFile, TheTransportComesBack)
{
  // The first transport differs from the default (playing, row 0) in both fields, so neither can
  // pass by being left at its default. The second has playing true together with a row other than
  // 0.
  for (const Document::Transport transport : {Document::Transport{false, 135}, Document::Transport{true, 7}}) {
    Document doc;
    doc.transport = transport;
    addKeys(doc, "a", "0=1");
    Document back;
    std::string error;
    const std::string text = editor::projectText(doc);
    ASSERT_TRUE(editor::parseProject(text, "p.json", back, error)) << error;
    EXPECT_EQ(back.transport.playing, transport.playing) << text;
    EXPECT_EQ(back.transport.row, transport.row) << text;
  }
  Document old;
  std::string error;
  ASSERT_TRUE(editor::parseProject("{\"format\": \"shader-system-sync-project\", \"version\": 1, \"tracks\": []}",
                                   "p.json", old, error)) << error;
  EXPECT_TRUE(old.transport.playing);
  EXPECT_EQ(old.transport.row, 0);
}

TEST(ProjectFile, DamagedOrForeignFilesAreRefusedWithLineAndFault)
{
  const std::string head = "{\n\"format\": \"shader-system-sync-project\",\n\"version\": 1,\n";
  const std::string tempo = "\"bpm\": 120,\n\"rpb\": 4,\n";
  // Some inputs sit at a limit: row 3000000000 does not fit a 32-bit int and gets the same message
  // as row 0.5, and 1e39 is a valid double but beyond the largest float, about 3.4e38. The 5000
  // open brackets check that deep nesting ends in an error message instead of exhausting the
  // stack.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "p.json:1: not valid JSON: Syntax error: value, object or array expected."},
      {"{\n\"format\": \"shader-system-sync-project\",\n\"version\": 1,\n\"bpm\": 120\n",
       "p.json:5: not valid JSON: Missing ',' or '}' in object declaration"},
      {"[1, 2]", "p.json:1: not a project file (expected a JSON object)"},
      {"{\n\"name\": \"a demo config\"\n}", "p.json:1: not a project file of this editor (format is not \"shader-system-sync-project\")"},
      {"{\n\"format\": \"something-else\"\n}", "p.json:2: not a project file of this editor (format is not \"shader-system-sync-project\")"},
      {"{\n\"format\": \"shader-system-sync-project\",\n\"version\": 2\n}",
       "p.json:3: unsupported version (this editor reads version 1)"},
      {head + "\"rpb\": 4\n}", "p.json:1: missing \"tracks\""},
      {head + "\"bpm\": -3,\n\"rpb\": 4, \"tracks\": []\n}", "p.json:4: bpm must be a number above 0 (and at most 100000)"},
      {head + "\"bpm\": 120,\n\"rpb\": 2.5, \"tracks\": []\n}", "p.json:5: rpb must be a whole number from 1 to 65536"},
      {head + tempo + "\"tracks\": {}\n}", "p.json:6: tracks must be a list"},
      {head + tempo + "\"bookmarks\": [1, -2],\n\"tracks\": []\n}",
       "p.json:6: a bookmark must be a row (a whole number, 0 or more)"},
      {head + tempo + "\"soundtrack\": 7,\n\"tracks\": []\n}", "p.json:6: soundtrack must be a string"},
      {head + tempo + "\"transport\": {\"playing\": 1, \"row\": 3},\n\"tracks\": []\n}",
       "p.json:6: transport must be {\"playing\": true or false, \"row\": a row (0 or more)}"},
      {head + tempo + "\"transport\": {\"playing\": false, \"row\": -1},\n\"tracks\": []\n}",
       "p.json:6: transport must be {\"playing\": true or false, \"row\": a row (0 or more)}"},
      {head + tempo + "\"transport\": [false, 3],\n\"tracks\": []\n}",
       "p.json:6: transport must be {\"playing\": true or false, \"row\": a row (0 or more)}"},
      {head + tempo + "\"tracks\": [\n{\"keys\": []}\n]}", "p.json:7: a track needs a name (a string)"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": []},\n{\"name\": \"a\", \"keys\": []}\n]}",
       "p.json:8: track 'a' appears twice"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": [\n[0, 1, \"step\"],\n[1, 2]\n]}]}",
       "p.json:9: track 'a': a key must be [row, value, interpolation]"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": [\n[0.5, 1, \"step\"]\n]}]}",
       "p.json:8: track 'a': a row must be a whole number"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": [\n[3000000000, 1, \"step\"]\n]}]}",
       "p.json:8: track 'a': a row must be a whole number"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": [\n[0, 1e39, \"step\"]\n]}]}",
       "p.json:8: track 'a': a value must be a number within float range"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": [\n[0, \"1\", \"step\"]\n]}]}",
       "p.json:8: track 'a': a value must be a number within float range"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": [\n[0, 1, \"cubic\"]\n]}]}",
       "p.json:8: track 'a': interpolation must be step, linear, smooth or ramp"},
      {head + tempo + "\"tracks\": [\n{\"name\": \"a\", \"keys\": [\n[4, 1, \"step\"],\n[4, 2, \"step\"]\n]}]}",
       "p.json:9: track 'a': rows must ascend, one key per row"},
      {head + tempo + "\"tracks\": []\n}\n{}", "p.json:8: not valid JSON: Extra non-whitespace after JSON value."},
      {head + tempo + "\"tracks\": [], \"tracks\": []\n}", "p.json:6: not valid JSON: Duplicate key: 'tracks'"},
      {std::string(5000, '['), "p.json:1: not valid JSON: Exceeded stackLimit in readValue()."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Document doc;
    // The document starts with one track so that a refused file can be seen to leave it alone.
    // Several cases fail after a good track or key has been read, and none of that may reach the
    // caller's document.
    doc.trackIndex("kept");
    std::string error;
    EXPECT_FALSE(editor::parseProject(c.text, "p.json", doc, error));
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(doc.tracks.size(), 1u) << "the document is untouched";
  }
}

TEST(ProjectFile, TempoAndSoundtrackMayBeLeftOut)
{
  Document doc;
  std::string error;
  ASSERT_TRUE(editor::parseProject(
      "{\"format\": \"shader-system-sync-project\", \"version\": 1, \"tracks\": []}", "p.json",
      doc, error))
      << error;
  // Values left out of the file end up as 120 bpm, 4 rows per beat, no soundtrack and no
  // bookmarks.
  EXPECT_EQ(doc.bpm, 120.0);
  EXPECT_EQ(doc.rpb, 4);
  EXPECT_EQ(doc.soundtrack, "");
  EXPECT_TRUE(doc.bookmarks.empty());
  EXPECT_FALSE(doc.given.bpm || doc.given.rpb || doc.given.soundtrack)
      << "left out: the configuration may fill them in";

  // Both readers note what the file names; a saved project names all three.
  ASSERT_TRUE(editor::parseProject("{\"format\": \"shader-system-sync-project\", \"version\": 1, "
                                   "\"rpb\": 8, \"tracks\": []}",
                                   "p.json", doc, error));
  // The same doc is parsed into again, so the flags must describe the latest file: rpb is now
  // noted as given although the parse before left it unset.
  EXPECT_TRUE(!doc.given.bpm && doc.given.rpb && !doc.given.soundtrack);
  Document saved, read;
  // The saved document is a default one with an empty soundtrack. An empty soundtrack written in
  // the file still counts as given, unlike one that is left out.
  ASSERT_TRUE(editor::parseProject(editor::projectText(saved), "p.json", read, error));
  EXPECT_TRUE(read.given.bpm && read.given.rpb && read.given.soundtrack);
}

TEST(ProjectFile, MissingFileNamesTheFile)
{
  Document doc;
  std::string error;
  EXPECT_FALSE(editor::loadProject("/nonexistent/p.json", doc, error));
  EXPECT_EQ(error, "/nonexistent/p.json: No such file or directory");
  EXPECT_FALSE(editor::projectExists("/nonexistent/p.json"));

  TempDir dir;
  ASSERT_TRUE(dir.ok());
  EXPECT_FALSE(editor::loadProject(dir.path(), doc, error));
  EXPECT_EQ(error, dir.path() + ": a directory, not a project file");
  // Opening a FIFO for reading normally blocks until something opens it for writing. If
  // loadProject did that, this test would hang instead of failing.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(editor::loadProject(dir.file("fifo"), doc, error)) << "never waits for a writer";
  EXPECT_EQ(error, dir.file("fifo") + ": not a regular file (a FIFO or a device), not a project file");
}

TEST(ProjectFile, SaveReplacesAtomicallyAndAFailedSaveKeepsTheOldFile)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Document doc;
  addKeys(doc, "a", "0=1");
  std::string error;
  const std::string path = dir.file("p.json");
  ASSERT_TRUE(editor::saveProject(path, doc, error)) << error;
  addKeys(doc, "a", "4=2");
  // The first save creates the file; this one has to replace an existing file, and the content
  // check below expects the second version.
  ASSERT_TRUE(editor::saveProject(path, doc, error)) << error;
  EXPECT_EQ(readFile(path), editor::projectText(doc));

  // A directory where the file should go cannot be replaced: the save fails, names the
  // file, and leaves no temporary file behind.
  ASSERT_EQ(mkdir(dir.file("d.json").c_str(), 0755), 0);
  // A regular file cannot be renamed over a directory, so this save fails in its last step, after
  // the temporary file has been made.
  EXPECT_FALSE(editor::saveProject(dir.file("d.json"), doc, error));
  // rfind with position 0 equal to 0 means "starts with". Only the beginning is checked, so the
  // rest of the message may vary.
  EXPECT_EQ(error.rfind(dir.file("d.json") + ": cannot replace", 0), 0u) << error;
  int entries = 0;
  for (auto &e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2) << "p.json and d.json only";

  // Here the directory itself is missing, so the save already fails when making its temporary
  // file, which belongs beside the target.
  EXPECT_FALSE(editor::saveProject(dir.file("missing/p.json"), doc, error));
  EXPECT_EQ(error.rfind(dir.file("missing/p.json") + ": cannot create a temporary file", 0), 0u);
}

// tick() starts a write when there is unsaved work and the delay has passed, and finish() waits
// for that write and tells whether it succeeded. The test calls finish() before looking at the
// side file, because the write runs in the background. Times are passed in, so nothing sleeps.
TEST(Autosave, WritesEachEditInTheBackgroundWithinTheDelay)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  using namespace std::chrono;
  const std::string project = dir.file("p.json");
  // The project file holds text that no save would produce, so a stray write to it would show in
  // the comparison further down.
  dir.write("p.json", "damaged {");
  editor::Autosave autosave(project, seconds(2));
  EXPECT_EQ(autosave.path(), project + ".autosave");
  EXPECT_FALSE(autosave.pending());
  // Returns the keys of track a as text, or the reason the restore failed, so that a failed
  // comparison prints the cause.
  auto sideFile = [&] {
    editor::Document restored;
    std::string error;
    return autosave.restore(restored, error) ? keysOf(restored, "a") : "not restored: " + error;
  };

  editor::Model m;
  m.trackIndex("a");
  // A made-up time, so the results do not depend on the real clock.
  const auto t0 = editor::Autosave::Clock::time_point{} + hours(1);
  std::string error;
  EXPECT_TRUE(autosave.tick(m, t0, error));
  // With no write under way, finish() returns true.
  ASSERT_TRUE(autosave.finish());
  EXPECT_FALSE(autosave.pending()) << "nothing unsaved, nothing written";

  m.setKey(3);
  EXPECT_TRUE(autosave.tick(m, t0, error)) << error;
  ASSERT_TRUE(autosave.finish());
  EXPECT_EQ(sideFile(), "0=3") << "the first edit goes out at once";
  EXPECT_EQ(readFile(project), "damaged {") << "the project file itself is never written";

  m.goToRow(1);
  m.setKey(4);
  // One second after the write at t0, with a delay of two: tick() returns true because waiting is
  // no error, but it writes nothing.
  EXPECT_TRUE(autosave.tick(m, t0 + seconds(1), error));
  ASSERT_TRUE(autosave.finish());
  EXPECT_EQ(sideFile(), "0=3") << "a second write waits for the delay";
  // Exactly two seconds after the last write is already enough; the limit itself counts as passed.
  EXPECT_TRUE(autosave.tick(m, t0 + seconds(2), error));
  ASSERT_TRUE(autosave.finish());
  EXPECT_EQ(sideFile(), "0=3 1=4");

  // Undone back to the saved state: the side file has nothing to keep any more.
  m.undo();
  // Two undos take back the two setKey calls. Moving to row 1 is not an undo step, otherwise the
  // model would still be modified here.
  m.undo();
  ASSERT_FALSE(m.modified());
  EXPECT_TRUE(autosave.tick(m, t0 + seconds(10), error));
  EXPECT_FALSE(autosave.pending());

  // Quitting writes at once, whatever the delay, and waits for it.
  m.redo();
  // One redo brings back just the first edit, so the side file must hold 0=3 and not 0=3 1=4.
  EXPECT_TRUE(autosave.keepNow(m, error)) << error;
  EXPECT_EQ(sideFile(), "0=3");
  autosave.discard();
  EXPECT_FALSE(autosave.pending());

  // A side file that cannot be written is reported by the tick after the write, and
  // tried again once the delay has passed.
  editor::Autosave blocked(dir.file("no/such/dir/p.json"), seconds(2));
  // This tick succeeds because the write has only been started; its failure is not known until it
  // has run.
  EXPECT_TRUE(blocked.tick(m, t0, error));
  EXPECT_FALSE(blocked.finish());
  // Emptied so that the message checked below can only come from the next tick.
  error.clear();
  EXPECT_FALSE(blocked.tick(m, t0 + seconds(1), error));
  EXPECT_EQ(error.rfind(dir.file("no/such/dir/p.json.autosave") + ": cannot create a temporary file", 0), 0u)
      << error;
  // keepNow() waits for its own write, so it reports the failure itself instead of leaving it to a
  // later tick.
  EXPECT_FALSE(blocked.keepNow(m, error));
  EXPECT_NE(error, "");
}

// With nothing unsaved, a transport other than the project file's is kept in the side file at
// the end, and the next start can tell that the side file holds nothing else; a muted track
// stays muted in every side file.
TEST(Autosave, KeepsTheTransportAndTheMutes)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  using namespace std::chrono;
  const std::string project = dir.file("p.json");
  editor::Autosave autosave(project, seconds(2));
  Document doc;
  addKeys(doc, "a", "0=1");
  editor::Model m(std::move(doc));
  // A copy, not a reference: it has to keep the project file's transport while setTransport()
  // changes the model.
  const Document::Transport saved = m.document().transport;
  std::string error;
  ASSERT_TRUE(autosave.keepTransport(m, saved, error)) << error;
  EXPECT_FALSE(autosave.pending()) << "the same transport: nothing to keep";
  m.setTransport(false, 200);
  // No finish() is needed before the restore below: once keepTransport() returns, the side file
  // can be read.
  ASSERT_TRUE(autosave.keepTransport(m, saved, error)) << error;
  ASSERT_TRUE(autosave.pending());
  Document kept;
  ASSERT_TRUE(autosave.restore(kept, error)) << error;
  EXPECT_FALSE(kept.transport.playing);
  EXPECT_EQ(kept.transport.row, 200);
  // The kept document differs from the model's in nothing but possibly the transport, so taking it
  // over loses or changes no work.
  EXPECT_TRUE(editor::takesOnlyTransport(kept, m.document()));
  Document otherTempo;
  ASSERT_TRUE(autosave.restore(otherTempo, error)) << error;
  otherTempo.bpm = 90;
  EXPECT_TRUE(editor::takesOnlyTransport(otherTempo, m.document())) << "a start keeps its own tempo";
  autosave.discard();

  // An edit: the side file holds work, not just the transport; a mute is kept too.
  ASSERT_TRUE(m.toggleMute());
  const auto t0 = editor::Autosave::Clock::time_point{} + hours(1);
  EXPECT_TRUE(autosave.tick(m, t0, error)) << error;
  ASSERT_TRUE(autosave.finish());
  Document edited;
  ASSERT_TRUE(autosave.restore(edited, error)) << error;
  ASSERT_EQ(edited.tracks.size(), 1u);
  EXPECT_TRUE(edited.tracks[0].muted()) << "the background write keeps the mute";
  EXPECT_FALSE(edited.transport.playing) << "and the transport";
  Document before;
  // The same track and key without the mute. The mute alone is enough for the side file to hold
  // more than a transport.
  addKeys(before, "a", "0=1");
  EXPECT_FALSE(editor::takesOnlyTransport(edited, before));
  // Quitting now after moving on: the write of the same edit is made again for the transport.
  m.setTransport(true, 5);
  // The side file already holds this edit, but with row 200. Skipping the write because the edit
  // is unchanged would bring back the old row.
  ASSERT_TRUE(autosave.keepTransport(m, saved, error)) << error;
  ASSERT_TRUE(autosave.restore(edited, error)) << error;
  EXPECT_EQ(edited.transport.row, 5);
}

// What killed saves leave beside the project is removed at the next start; nothing else.
TEST(ProjectFile, LeftoversOfKilledSavesAreRemoved)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // One made by the same call the save uses.
  std::string made = dir.file("p.json.tmp-XXXXXX");
  // mkstemp replaces the six X's in place, so it needs a writable buffer, and made holds the real
  // file name afterwards.
  const int fd = mkstemp(&made[0]);
  ASSERT_GE(fd, 0);
  close(fd);
  // A leftover is the project's own file name, then .tmp- and exactly six characters of the kind
  // mkstemp uses. The near misses are too short, too long, contain a '!' or belong to q.json, and
  // must stay.
  const struct {
    const char *name;
    bool removed;
  } files[] = {
      {"p.json.tmp-a1B2c3", true},  {"p.json.tmp-abc", false},   {"p.json.tmp-abcde!", false},
      {"p.json.tmp-abcdefg", false}, {"q.json.tmp-a1B2c3", false}, {"p.json", false},
      {"p.json.autosave", false},
  };
  for (const auto &f : files)
    ASSERT_TRUE(dir.write(f.name, "x"));
  // The name fits the pattern but it is a directory, which a save never makes as its temporary
  // file, so it is neither removed nor counted.
  ASSERT_EQ(mkdir(dir.file("p.json.tmp-DIR123").c_str(), 0755), 0);
  // Two: the file made by mkstemp and p.json.tmp-a1B2c3.
  EXPECT_EQ(editor::removeSaveLeftovers(dir.file("p.json")), 2);
  EXPECT_FALSE(std::filesystem::exists(made)) << made;
  for (const auto &f : files)
    EXPECT_EQ(std::filesystem::exists(dir.file(f.name)), !f.removed) << f.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("p.json.tmp-DIR123")));
}

} // namespace

namespace {

// The layout this editor writes is read by a fast reader, anything else by the full one.
// Both must agree: the same text with a trailing newline added goes the full reader's way.
struct Outcome {
  bool ok;
  std::string text; // the project read back, or the error
};

// Returns the outcome for the text as given and stores the outcome with the added newline in full.
// JSON ignores whitespace at the end, so both calls read the same content. If the text is not in
// the written layout, both calls end up in the full reader and agree trivially.
Outcome readBothWays(const std::string &text, Outcome &full)
{
  Document fast, slow;
  std::string error;
  Outcome layout{editor::parseProject(text, "p.json", fast, error), ""};
  // Taken before the second parse, which shares the error string and may overwrite it.
  layout.text = layout.ok ? editor::projectText(fast) : error;
  full.ok = editor::parseProject(text + "\n", "p.json", slow, error);
  full.text = full.ok ? editor::projectText(slow) : error;
  return layout;
}

TEST(ProjectFile, TheLayoutReaderAgreesWithTheFullReader)
{
  Document doc;
  doc.bpm = 93.75;
  doc.rpb = 3;
  // A quote, a backslash, a tab and non-ASCII letters, so that escaping has to match between the
  // writer and both readers.
  doc.soundtrack = "a \"quoted\"\\path\twith tab/ünï.ogg";
  doc.bookmarks = {3, 9};
  const float values[] = {-0.0f, 0.0f, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, 0.1f, 1e10f, -123456.789f};
  int t = doc.trackIndex("na\"me\\ with \u00e4 and a/slash");
  for (int i = 0; i < 8; ++i)
    doc.tracks[t].set(track_key{i * 1000 - 4000, values[i], static_cast<key_type>(i % 4)});
  doc.trackIndex("empty");
  // The lowest and highest rows a 32-bit int can hold.
  addKeys(doc, "last", "-2147483648=1 2147483647=2/ramp");
  const std::string text = editor::projectText(doc);
  Outcome full;
  Outcome layout = readBothWays(text, full);
  ASSERT_TRUE(layout.ok) << layout.text;
  EXPECT_EQ(layout.text, text);
  EXPECT_EQ(full.text, text);
  Document quick;
  // Without this check the comparison above could pass with the fast reader declining the text and
  // the full one doing the work twice.
  EXPECT_TRUE(editor::readProjectLayout(text, quick)) << "the written layout is read quickly";
  EXPECT_FALSE(editor::readProjectLayout(text + "\n", quick)) << "anything else is not";

  // Hand-edited key lines in the written layout: the same outcome either way.
  const char *lines[] = {
      "[5, -0, \"step\"]",         "[5, 1E3, \"linear\"]",     "[5, 1e-50, \"step\"]",
      "[5, 1.5e+2, \"ramp\"]",     "[5, 123456789012345678, \"step\"]",
      "[2147483648, 1, \"step\"]", "[-2147483649, 1, \"step\"]", "[5.0, 1, \"step\"]",
      "[05, 1, \"step\"]",         "[5, +1, \"step\"]",        "[5, .5, \"step\"]",
      "[5, 1., \"step\"]",         "[5, 3.4028235677973366e+38, \"step\"]",
      "[5, 3.40282356e38, \"smooth\"]", "[5, 1, \"Step\"]",    "[5, 1, \"step\", 0]",
      "[5, 0.1000000000000000055511151231257827, \"step\"]",   "[5, NaN, \"step\"]",
  };
  // The lines probe number spelling and range: a leading zero or plus sign, a bare decimal point,
  // rows one past either end of int, 1e-50 below the smallest float, and a value at the edge where
  // rounding to float overflows. The test does not say which are valid, only that both ways must
  // agree.
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    // The key at row 0 comes first, so the probed line is the second key and its row 5 keeps the
    // rows ascending. A line with row -2147483649 is out of range as well as out of order.
    std::string edited = "{\n  \"format\": \"shader-system-sync-project\",\n  \"version\": 1,\n"
                         "  \"bpm\": 120,\n  \"rpb\": 4,\n  \"soundtrack\": \"\",\n"
                         "  \"bookmarks\": [],\n  \"tracks\": [\n    {\"name\": \"a\", \"keys\": [\n"
                         "      [0, 0, \"step\"],\n      " +
                         std::string(line) + "\n    ]}\n  ]\n}\n";
    Outcome layoutWay = readBothWays(edited, full);
    EXPECT_EQ(layoutWay.ok, full.ok);
    // When both ways refuse the line, their messages are not compared.
    if (layoutWay.ok && full.ok) {
      EXPECT_EQ(layoutWay.text, full.text);
    }
  }
}

} // namespace

namespace {

// Seeded mutations of a written project (bytes changed, lines dropped or doubled): whatever
// the layout reader accepts, the full reader accepts with the same result, and what either
// reads is saved back in the written layout.
TEST(ProjectFile, MutatedFilesReadTheSameBothWays)
{
  Document doc;
  doc.soundtrack = "m.ogg";
  doc.bookmarks = {4};
  addKeys(doc, "cam.x", "0=1.5/linear 16=-2 17=1e-05/ramp");
  addKeys(doc, "fade", "3=0.25/smooth");
  addKeys(doc, "none", "");
  const std::string original = editor::projectText(doc);
  const char interesting[] = "0123456789-+.eE,[]{}\" \n\\:abcz";
  // A fixed seed makes a failure repeatable. The generator's numbers are set by the standard but
  // those of uniform_int_distribution are not, so another standard library may produce other
  // mutations.
  std::mt19937 rng(20261215);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = original;
    int edits = std::uniform_int_distribution<int>(1, 3)(rng);
    // The check for empty text matters because size() - 1 would wrap to a huge index; an earlier
    // erase may have removed characters.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
      switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      // The - 1 leaves out the terminating null character of the string literal.
      case 0: text[at] = interesting[rng() % (sizeof interesting - 1)]; break;
      // Removes one to four characters; near the end, erase stops at the end of the text.
      case 1: text.erase(at, 1 + rng() % 4); break;
      case 2: text.insert(at, 1, interesting[rng() % (sizeof interesting - 1)]); break;
      default: {
        // Doubles the line around at. In "a\nb\n" with at = 2, start becomes 2 and end 3, so "b\n"
        // is inserted again before itself. If at is on a newline, start is end + 1, the length
        // comes to 0 and nothing is inserted.
        size_t start = text.rfind('\n', at), end = text.find('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        // A last line without a newline is left alone, since there is no line end to copy with it.
        if (end != std::string::npos)
          text.insert(start, text.substr(start, end - start + 1));
      }
      }
    }
    SCOPED_TRACE(text);
    Outcome full;
    Outcome layout = readBothWays(text, full);
    ASSERT_EQ(layout.ok, full.ok);
    if (layout.ok) {
      ASSERT_EQ(layout.text, full.text);
      // Saving must settle after one round: reading the saved text again gives that same text,
      // even if the mutated input was spelled differently.
      Outcome again = readBothWays(layout.text, full);
      ASSERT_TRUE(again.ok);
      ASSERT_EQ(again.text, layout.text);
      ++accepted;
    }
  }
  // Guards the test itself: if nearly all mutations were refused, the comparisons of accepted
  // projects above would hardly run. The limit is more than 100 of the 3000.
  EXPECT_GT(accepted, 100) << "most mutations should still be valid projects";
}

} // namespace
