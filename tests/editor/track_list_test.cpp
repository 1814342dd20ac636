// The list of tracks as the author edits it: mute, add, rename and delete, each undone and
// redone as a table of cases; key edits made before tracks came and went still undo on their
// own track; names a player brought back meanwhile are not taken over; the project file keeps
// mutes and reads files without them.
#include "editor/model.h"

#include <gtest/gtest.h>

#include <functional>

#include "editor/project_file.h"
#include "editor_support.h"

namespace {

using editor::Document;
using editor::Model;
using editor_test::addKeys;
using editor_test::keysOf;

// "a[0=1] b*[] c" : the tracks in order, * for muted, keys in brackets when there are any.
std::string tracksOf(const Document &doc)
{
  std::string out;
  for (const editor::Track &t : doc.tracks) {
    out += (out.empty() ? "" : " ") + t.name() + (t.muted() ? "*" : "");
    if (t.keyCount() > 0)
      out += "[" + keysOf(&t.keys()) + "]";
  }
  return out;
}

Document threeTracks()
{
  Document doc;
  addKeys(doc, "a", "0=1");
  addKeys(doc, "b", "4=2");
  addKeys(doc, "c", "");
  return doc;
}

TEST(TrackList, EditsUndoAndRedo)
{
  struct Case {
    const char *what;
    std::function<bool(Model &, std::string &)> edit;
    const char *after;   // the tracks after the edit ("" to expect a refusal)
    const char *refusal; // the reason, when refused
  } cases[] = {
      {"mute the cursor's track", [](Model &m, std::string &) { return m.toggleMute(); },
       "a*[0=1] b[4=2] c", ""},
      {"mute a block of two", [](Model &m, std::string &) {
         m.selectBlock({0, 0}, {1, 3});
         return m.toggleMute();
       }, "a*[0=1] b*[4=2] c", ""},
      {"add a track", [](Model &m, std::string &e) { return m.addTrack("cam.x", e); },
       "a[0=1] b[4=2] c cam.x", ""},
      {"rename, keys kept", [](Model &m, std::string &e) { return m.renameTrack(1, "flash", e); },
       "a[0=1] flash[4=2] c", ""},
      {"rename onto an empty track, which gives way",
       [](Model &m, std::string &e) { return m.renameTrack(0, "c", e); }, "c[0=1] b[4=2]", ""},
      {"delete a track with keys", [](Model &m, std::string &) { return m.removeTrack(0); },
       "b[4=2] c", ""},
      {"add a duplicate", [](Model &m, std::string &e) { return m.addTrack("b", e); }, "",
       "a track named 'b' exists already"},
      {"rename onto a track with keys", [](Model &m, std::string &e) { return m.renameTrack(0, "b", e); },
       "", "a track named 'b' exists already"},
      {"add an empty name", [](Model &m, std::string &e) { return m.addTrack("", e); }, "",
       "a track needs a name"},
      {"add a name with a control character",
       [](Model &m, std::string &e) { return m.addTrack("x\ny", e); }, "",
       "the name holds a control character (U+000A)"},
      {"rename to a path outside", [](Model &m, std::string &e) { return m.renameTrack(2, "../x", e); },
       "", "the name has a path part '..' (a '/' must separate names other than '.' and '..')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Model m(threeTracks());
    const std::string before = tracksOf(m.document());
    std::string error;
    const bool done = c.edit(m, error);
    if (*c.after == '\0') {
      EXPECT_FALSE(done);
      EXPECT_EQ(error, c.refusal);
      EXPECT_EQ(tracksOf(m.document()), before);
      EXPECT_FALSE(m.canUndo());
      continue;
    }
    ASSERT_TRUE(done) << error;
    EXPECT_EQ(tracksOf(m.document()), c.after);
    EXPECT_TRUE(m.modified());
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(tracksOf(m.document()), before);
    EXPECT_FALSE(m.modified());
    ASSERT_TRUE(m.redo());
    EXPECT_EQ(tracksOf(m.document()), c.after);
    // Names and tracks agree after every step.
    for (size_t i = 0; i < m.document().tracks.size(); ++i)
      EXPECT_EQ(m.document().findTrack(m.document().tracks[i].name()), static_cast<int>(i));
  }
}

TEST(TrackList, KeyEditsUndoOnTheirOwnTrackAfterTracksCameAndWent)
{
  Model m(threeTracks());
  m.setCursor({m.columnOf(2), 8});
  ASSERT_TRUE(m.setKey(5)); // on c
  ASSERT_TRUE(m.removeTrack(0)); // a goes: c moves from index 2 to 1
  std::string error;
  ASSERT_TRUE(m.addTrack("d", error));
  m.setCursor({m.columnOf(2), 3});
  ASSERT_TRUE(m.setKey(7)); // on d
  ASSERT_TRUE(m.renameTrack(1, "cc", error));
  EXPECT_EQ(tracksOf(m.document()), "b[4=2] cc[8=5] d[3=7]");

  ASSERT_TRUE(m.undo()); // the rename
  ASSERT_TRUE(m.undo()); // d's key
  EXPECT_EQ(tracksOf(m.document()), "b[4=2] c[8=5] d");
  ASSERT_TRUE(m.undo()); // d
  ASSERT_TRUE(m.undo()); // a comes back at its place
  EXPECT_EQ(tracksOf(m.document()), "a[0=1] b[4=2] c[8=5]");
  ASSERT_TRUE(m.undo()); // c's key, on c though it moved twice
  EXPECT_EQ(tracksOf(m.document()), "a[0=1] b[4=2] c");
  EXPECT_FALSE(m.modified());
  while (m.redo()) {
  }
  EXPECT_EQ(tracksOf(m.document()), "b[4=2] cc[8=5] d[3=7]");

  // Removing leftovers keeps every track the history names.
  Model n(threeTracks());
  n.trackIndex("junk");
  n.setCursor({n.columnOf(2), 1});
  ASSERT_TRUE(n.setKey(1));
  ASSERT_TRUE(n.undo()); // c's key waits in the redo history: c stays
  n.removeEmptyTracks({false, false, true, true});
  EXPECT_EQ(tracksOf(n.document()), "a[0=1] b[4=2] c");
  ASSERT_TRUE(n.redo());
  EXPECT_EQ(tracksOf(n.document()), "a[0=1] b[4=2] c[1=1]");
}

TEST(TrackList, UndoDoesNotTakeOverANameThatExistsAgain)
{
  Model m(threeTracks());
  std::string error, why;
  ASSERT_TRUE(m.renameTrack(1, "flash", error));
  m.trackIndex("b"); // a player asks for the old name meanwhile
  EXPECT_FALSE(m.undo(&why));
  EXPECT_EQ(why, "cannot undo: a track named 'b' exists again");
  EXPECT_EQ(tracksOf(m.document()), "a[0=1] flash[4=2] c b");
  EXPECT_TRUE(m.canUndo()) << "the step waits";

  Model n(threeTracks());
  ASSERT_TRUE(n.addTrack("x", error));
  ASSERT_TRUE(n.undo());
  n.trackIndex("x");
  EXPECT_FALSE(n.redo(&why));
  EXPECT_EQ(why, "cannot redo: a track named 'x' exists again");
  EXPECT_FALSE(n.undo(&why)) << "nothing else to undo";
  EXPECT_EQ(why, "");
}

TEST(TrackList, TheProjectFileKeepsMutesAndReadsFilesWithout)
{
  Model m(threeTracks());
  m.setCursor({m.columnOf(1), 0});
  ASSERT_TRUE(m.toggleMute());
  const std::string text = editor::projectText(m.document());
  EXPECT_NE(text.find("{\"name\": \"b\", \"muted\": true, \"keys\": [\n      [4, 2, \"step\"]\n    ]}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{\"name\": \"a\", \"keys\": ["), std::string::npos) << "no mute, no word";

  std::string error;
  // The layout reader, the full reader (the same file laid out otherwise), and a file of an
  // editor that knew no mutes.
  std::string spaced = text;
  spaced.replace(spaced.find("\"muted\": true"), 13, "\"muted\" : true");
  const std::string unmuted = editor::projectText(threeTracks());
  for (const auto &[file, expected] : {std::pair{text, "a[0=1] b*[4=2] c"},
                                       std::pair{spaced, "a[0=1] b*[4=2] c"},
                                       std::pair{unmuted, "a[0=1] b[4=2] c"}}) {
    Document back;
    ASSERT_TRUE(editor::parseProject(file, "p.json", back, error)) << error;
    EXPECT_EQ(tracksOf(back), expected);
  }
  std::string bad = text;
  bad.replace(bad.find("\"muted\": true"), 13, "\"muted\": 1");
  Document back;
  EXPECT_FALSE(editor::parseProject(bad, "p.json", back, error));
  EXPECT_EQ(error, "p.json:13: track 'b': muted must be true or false");

  ASSERT_TRUE(m.undo());
  EXPECT_EQ(tracksOf(m.document()), "a[0=1] b[4=2] c");
}

} // namespace
