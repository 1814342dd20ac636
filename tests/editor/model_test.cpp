// The editor's model: every operation as a table of before/after tracks, each case also
// undone (back to the start) and redone (the result again); then the history's own rules,
// the listeners that the link server relies on, bookmarks and the grouping of columns.
#include "editor/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor_support.h"

namespace {

using editor::Cursor;
using editor::Document;
using editor::Model;
using editor_test::addKeys;
using editor_test::keysOf;

// The key strings are both parsed by addKeys and compared with what keysOf prints, so they must be
// spelled exactly as keysOf spells them: rows ascending, one space between keys, no suffix for
// step. "0=1 4=2/ramp" is a step key of value 1 on row 0 and a ramp key of value 2 on row 4.
struct OperationCase {
  const char *name;
  const char *a, *b, *c; // keys of tracks a, b, c (columns 0, 1, 2) before
  // Returns whether the edit was applied, which the test asserts. It may make more than one undo
  // step, as cut followed by paste does.
  std::function<bool(Model &)> operation;
  const char *wantA, *wantB, *wantC;
};

// A blank string still gives its track, so the model has three columns whatever the keys. None of
// the names has a dot, so column order equals track order and the tests can use 0, 1 and 2 for
// both.
Model modelOf(const char *a, const char *b, const char *c)
{
  Document doc;
  addKeys(doc, "a", a);
  addKeys(doc, "b", b);
  addKeys(doc, "c", c);
  return Model(std::move(doc));
}

// The constant true lets a table entry chain the placing and the edit with &&, so the entry's
// result is that of the edit alone.
bool at(Model &m, int column, int row)
{
  m.setCursor({column, row});
  return true;
}

// The first corner becomes the selection's anchor and the second the cursor; both corners belong
// to the block. It returns true for the same chaining as at().
bool block(Model &m, Cursor from, Cursor to)
{
  m.selectBlock(from, to);
  return true;
}

// Cycling goes step, linear, smooth, ramp and back to step. Interpolating 0=0 2=100 4=8 takes only
// the outer keys: 8 over 4 rows is 2 per row, so row 2 becomes 4 and its 100 is lost, while the
// last key keeps its own interpolation. Track b has a single key in that block and stays as it
// was. Scaling 3e+38 by 10 would leave the range of a float, so that key is skipped while its
// neighbour still goes from 2 to 20.
const OperationCase kOperations[] = {
    {"set key in an empty track is step", "", "", "",
     [](Model &m) { return at(m, 1, 3) && m.setKey(2.5f); }, "", "3=2.5", ""},
    {"set key takes the interpolation of the key before", "0=1/smooth", "", "",
     [](Model &m) { return at(m, 0, 8) && m.setKey(4); }, "0=1/smooth 8=4/smooth", "", ""},
    {"set key over a key keeps its interpolation", "0=1/linear 8=2/ramp", "", "",
     [](Model &m) { return at(m, 0, 8) && m.setKey(-3); }, "0=1/linear 8=-3/ramp", "", ""},
    {"set key with an explicit interpolation", "", "", "",
     [](Model &m) { return at(m, 2, 0) && m.setKey(1, KEY_RAMP); }, "", "", "0=1/ramp"},
    {"delete removes the keys of the block only", "0=1 2=2 5=3 6=4", "3=1 9=2", "4=7",
     [](Model &m) { return block(m, {0, 2}, {1, 5}) && m.deleteSelection(); }, "0=1 6=4", "9=2",
     "4=7"},
    {"delete at the cursor", "0=1 2=2", "", "",
     [](Model &m) { return at(m, 0, 2) && m.deleteSelection(); }, "0=1", "", ""},
    {"cycle the key at the cursor", "0=1 4=2/ramp", "", "",
     [](Model &m) { return at(m, 0, 0) && m.cycleInterpolation(); }, "0=1/linear 4=2/ramp", "",
     ""},
    {"cycle wraps from ramp to step", "4=2/ramp", "", "",
     [](Model &m) { return at(m, 0, 4) && m.cycleInterpolation(); }, "4=2", "", ""},
    {"cycle between keys changes the governing key", "0=1/linear 8=2", "", "",
     [](Model &m) { return at(m, 0, 5) && m.cycleInterpolation(); }, "0=1/smooth 8=2", "", ""},
    {"cycle every key of a block", "0=1 4=2/smooth", "2=1/linear", "",
     [](Model &m) { return block(m, {0, 0}, {1, 4}) && m.cycleInterpolation(); },
     "0=1/linear 4=2/ramp", "2=1/smooth", ""},
    {"set an interpolation directly on the key at the cursor", "0=1 4=2/ramp", "", "",
     [](Model &m) { return at(m, 0, 0) && m.setInterpolation(KEY_SMOOTH); }, "0=1/smooth 4=2/ramp",
     "", ""},
    {"set an interpolation directly on the governing key", "0=1/linear 8=2", "", "",
     [](Model &m) { return at(m, 0, 5) && m.setInterpolation(KEY_STEP); }, "0=1 8=2", "", ""},
    {"set an interpolation directly on a block", "0=1 4=2/smooth", "2=1/linear", "3=1",
     [](Model &m) { return block(m, {0, 0}, {1, 4}) && m.setInterpolation(KEY_RAMP); },
     "0=1/ramp 4=2/ramp", "2=1/ramp", "3=1"},
    {"scale the keys of a block", "0=1 9=1", "3=-2/linear", "3=5",
     [](Model &m) { return block(m, {0, 0}, {1, 5}) && m.scale(2.5f); }, "0=2.5 9=1",
     "3=-5/linear", "3=5"},
    {"scale the key at the cursor by a negative factor", "0=4", "", "",
     [](Model &m) { return at(m, 0, 0) && m.scale(-0.5f); }, "0=-2", "", ""},
    {"scale leaves a key that would overflow", "0=3e+38 1=2", "", "",
     [](Model &m) { return block(m, {0, 0}, {0, 1}) && m.scale(10); }, "0=3e+38 1=20", "", ""},
    {"nudge by a hundredth", "0=1", "", "",
     [](Model &m) { return at(m, 0, 0) && m.nudge(0.01f); }, "0=1.01", "", ""},
    {"interpolate fills the rows between first and last key", "0=0 2=100 4=8", "1=1", "",
     [](Model &m) { return block(m, {0, 0}, {1, 4}) && m.interpolateSelection(); },
     "0=0/linear 1=2/linear 2=4/linear 3=6/linear 4=8", "1=1", ""},
    {"interpolate uses the block's first and last key, not the track's", "0=0 2=2 6=10 9=0", "",
     "",
     [](Model &m) { return block(m, {0, 1}, {0, 7}) && m.interpolateSelection(); },
     "0=0 2=2/linear 3=4/linear 4=6/linear 5=8/linear 6=10 9=0", "", ""},
    {"insert moves the rest of the track down", "0=1 2=2 5=3/linear", "2=9", "",
     [](Model &m) { return at(m, 0, 2) && m.insertRow(); }, "0=1 3=2 6=3/linear", "2=9", ""},
    {"insert on every track of the block", "4=1", "4=2 5=3", "4=5",
     [](Model &m) { return block(m, {0, 3}, {1, 3}) && m.insertRow(); }, "5=1", "5=2 6=3", "4=5"},
    {"backspace removes the cursor's key and pulls the rest up", "0=1 2=2 5=3", "", "",
     [](Model &m) { return at(m, 0, 2) && m.backspaceRow(); }, "0=1 4=3", "", ""},
    {"backspace on an empty row closes the gap", "0=1 5=3", "", "",
     [](Model &m) { return at(m, 0, 2) && m.backspaceRow(); }, "0=1 4=3", "", ""},
    {"nudge the keys of a block", "0=1 9=1", "3=-2/linear", "3=5",
     [](Model &m) { return block(m, {0, 0}, {1, 5}) && m.nudge(10); }, "0=11 9=1",
     "3=8/linear", "3=5"},
    {"nudge by a tenth", "0=1", "", "",
     [](Model &m) { return at(m, 0, 0) && m.nudge(-0.1f); }, "0=0.9", "", ""},
    {"paste across tracks replaces the pasted area", "0=1 2=2/linear", "0=3 3=4", "9=5 10=6",
     [](Model &m) {
       // The copied block is rows 0 to 3 of a and b, and it lands on rows 8 to 11 of b and c. Its
       // empty rows count too: c loses 9=5 and 10=6, which lie inside the area, and gets b's keys
       // at 8 and 11.
       std::string error;
       block(m, {0, 0}, {1, 3});
       std::string text = m.copy();
       m.setCursor({1, 8});
       return m.paste(text, error);
     },
     "0=1 2=2/linear", "0=3 3=4 8=1 10=2/linear", "8=3 11=4"},
    {"paste past the last column drops the extra columns", "", "0=1", "0=2",
     [](Model &m) {
       // Pasted at column 2, b's key goes to c on row 4 and c's key has no column left to go to.
       // The paste still succeeds with the part that fits.
       std::string error;
       block(m, {1, 0}, {2, 0});
       std::string text = m.copy();
       m.setCursor({2, 4});
       return m.paste(text, error);
     },
     "", "0=1", "0=2 4=1"},
    {"paste into a selection starts at its top left", "0=1 1=2", "", "",
     [](Model &m) {
       // The target selection is two columns by six rows, larger than the one column by two rows
       // copied. The block is pasted once at its own size, so c stays empty.
       std::string error;
       block(m, {0, 0}, {0, 1});
       std::string text = m.copy();
       block(m, {1, 4}, {2, 9}); // dragged down and right: the anchor is the top left
       return m.paste(text, error);
     },
     "0=1 1=2", "4=1 5=2", ""},
    {"paste into a selection dragged up and left", "0=1 1=2", "", "",
     [](Model &m) {
       // Here the anchor is {2, 9} and the cursor {1, 4}, so a paste that started at the anchor
       // would put the keys in c from row 9 on instead of in b from row 4.
       std::string error;
       block(m, {0, 0}, {0, 1});
       std::string text = m.copy();
       block(m, {2, 9}, {1, 4}); // the cursor is the top left
       return m.paste(text, error);
     },
     "0=1 1=2", "4=1 5=2", ""},
    {"cut removes the block, paste puts it back elsewhere", "0=1 1=2", "", "",
     [](Model &m) {
       // Cut and paste are separate edits, so this case needs more than one undo to get back to
       // the start.
       std::string error;
       block(m, {0, 0}, {0, 1});
       std::string text = m.cut();
       m.setCursor({2, 5});
       return m.paste(text, error);
     },
     "", "", "5=1 6=2"},
};

TEST(ModelOperations, ApplyUndoRedo)
{
  // A new model per case keeps the history down to that case's own edits, which lets the loops
  // below run it to both ends.
  for (const OperationCase &c : kOperations) {
    SCOPED_TRACE(c.name);
    Model m = modelOf(c.a, c.b, c.c);
    ASSERT_TRUE(c.operation(m));
    EXPECT_EQ(keysOf(m.document(), "a"), c.wantA);
    EXPECT_EQ(keysOf(m.document(), "b"), c.wantB);
    EXPECT_EQ(keysOf(m.document(), "c"), c.wantC);
    // Undoes until nothing is left, because a case may consist of several steps. The starting keys
    // must then be back on all three tracks, not just on the one edited.
    while (m.undo()) {
    }
    EXPECT_EQ(keysOf(m.document(), "a"), c.a);
    EXPECT_EQ(keysOf(m.document(), "b"), c.b);
    EXPECT_EQ(keysOf(m.document(), "c"), c.c);
    // Redo has to reach the same result from the stored history alone; the operation is not called
    // again.
    while (m.redo()) {
    }
    EXPECT_EQ(keysOf(m.document(), "a"), c.wantA);
    EXPECT_EQ(keysOf(m.document(), "b"), c.wantB);
    EXPECT_EQ(keysOf(m.document(), "c"), c.wantC);
  }
}

// A paste that falls off the last column says what it left out.
TEST(ModelOperations, APasteSaysWhatFellOffTheLastColumn)
{
  // The copied block is three columns by two rows. At column 0 it fits. At column 1 only the copy
  // of c falls off, and it holds no keys. At column 2 the copies of b and c fall off, with b's two
  // keys.
  const struct {
    int column;
    std::string dropped;
  } cases[] = {{0, ""}, {1, "0 keys of the 1 column past the last track"},
               {2, "2 keys of the 2 columns past the last track"}};
  for (const auto &c : cases) {
    Model m = modelOf("0=1", "0=2 1=3", "");
    m.selectBlock({0, 0}, {2, 1});
    const std::string text = m.copy();
    m.setCursor({c.column, 4});
    // The string starts filled so that the case at column 0 shows that paste empties it when
    // nothing was dropped, rather than leaving the old text in place.
    std::string error, dropped = "stale";
    ASSERT_TRUE(m.paste(text, error, &dropped)) << error;
    EXPECT_EQ(dropped, c.dropped) << "at column " << c.column;
  }
}

TEST(ModelOperations, RefusedOrEmptyEditsLeaveNoUndoStep)
{
  Model m = modelOf("0=1", "", "");
  m.setCursor({0, 0});
  EXPECT_FALSE(m.setKey(1.0f)) << "same value: nothing changes";
  EXPECT_FALSE(m.setKey(INFINITY));
  EXPECT_FALSE(m.setKey(NAN));
  // Track b has no keys at all, so from here on the cursor finds neither a key of its own nor an
  // earlier one that governs the row.
  m.setCursor({1, 4});
  EXPECT_FALSE(m.deleteSelection());
  EXPECT_FALSE(m.cycleInterpolation()) << "no key at or before the cursor";
  EXPECT_FALSE(m.setInterpolation(KEY_LINEAR)) << "no key at or before the cursor";
  EXPECT_FALSE(m.scale(std::nanf(""))) << "a factor that is not a number";
  EXPECT_FALSE(m.nudge(1));
  EXPECT_FALSE(m.interpolateSelection());
  std::string error;
  EXPECT_FALSE(m.paste("not keys", error));
  EXPECT_EQ(error, "line 1: not a block of keys (expected 'shader-system-keys 1 <columns> <rows>')");
  // Checked once after all the refusals: a single one that had recorded a step would make undo
  // available here.
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.modified());

  // A default model has no tracks, unlike modelOf with blank strings, so the cursor has no track
  // under it.
  Model empty;
  EXPECT_FALSE(empty.setKey(1.0f)) << "no track to set a key on";
}

// An undo step brings back the cursor and selection from before its edit along with the keys, so
// the author sees the place that changed.
TEST(ModelHistory, UndoRestoresCursorAndSelection)
{
  Model m = modelOf("0=1 4=2", "", "");
  m.selectBlock({0, 0}, {0, 4});
  ASSERT_TRUE(m.nudge(1));
  m.setCursor({2, 30});
  ASSERT_TRUE(m.setKey(7));
  // Moves away after the last edit, so that the position checked after the undo can only have come
  // from the history.
  m.setCursor({1, 99});

  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.cursor(), (Cursor{2, 30}));
  EXPECT_FALSE(m.selection().active);
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.cursor(), (Cursor{0, 4}));
  EXPECT_TRUE(m.selection().active);
  EXPECT_EQ(m.selection().anchor, (Cursor{0, 0}));
  // Redoes the nudge only, giving 1+1=2 and 2+1=3. The key of value 7 on track c remains undone.
  ASSERT_TRUE(m.redo());
  EXPECT_EQ(m.cursor(), (Cursor{0, 4}));
  EXPECT_EQ(keysOf(m.document(), "a"), "0=2 4=3");
}

TEST(ModelHistory, NewEditAfterUndoDropsRedo)
{
  Model m = modelOf("", "", "");
  m.setKey(1);
  m.moveCursor(0, 1);
  m.setKey(2);
  ASSERT_TRUE(m.undo());
  EXPECT_TRUE(m.canRedo());
  // Undo left the cursor on row 1, so five rows further is row 6.
  m.moveCursor(0, 5);
  // This edit replaces the undone one: the key of value 2 on row 1 can no longer be redone and is
  // absent from the result.
  m.setKey(3);
  EXPECT_FALSE(m.canRedo());
  EXPECT_FALSE(m.redo());
  EXPECT_EQ(keysOf(m.document(), "a"), "0=1 6=3") << "undo put the cursor back on row 1";
}

// The saved state is a position in the history, not a flag cleared by saving: moving away from it
// in either direction makes the document modified, and coming back makes it unmodified.
TEST(ModelHistory, ModifiedFollowsTheSavedState)
{
  Model m = modelOf("", "", "");
  EXPECT_FALSE(m.modified());
  m.setKey(1);
  EXPECT_TRUE(m.modified());
  m.markSaved();
  EXPECT_FALSE(m.modified());
  m.setKey(2);
  EXPECT_TRUE(m.modified());
  m.undo();
  EXPECT_FALSE(m.modified()) << "back at the saved state";
  m.undo();
  EXPECT_TRUE(m.modified()) << "before the saved state";
  m.redo();
  EXPECT_FALSE(m.modified());
  m.reset(Document{});
  EXPECT_FALSE(m.modified());
  EXPECT_FALSE(m.canUndo());

  // A restored autosave is unsaved work, even after undoing back to it.
  m.reset(Document{}, true);
  EXPECT_TRUE(m.modified());
  // The new document has no tracks, and setKey needs one. Asking for the track adds it without an
  // undo step, so the single undo below is that of the key.
  m.trackIndex("a");
  m.setKey(1);
  // Back at the document as it was restored. Had the reset counted as a save, this would now read
  // as unmodified.
  m.undo();
  EXPECT_TRUE(m.modified());
  m.markSaved();
  EXPECT_FALSE(m.modified());
}

// Which tracks an edit touched since the document was loaded: a key set and deleted again, a
// mute, a rename, a new track all count, undone or not; a reset forgets them all.
TEST(ModelHistory, EditedTracksAreTheOnesAnyEditTouched)
{
  // The flags are in track order: a, b and c are 0 to 2, and d, added next, is 3.
  Model m = modelOf("0=1", "", "");
  m.trackIndex("d"); // asked for by a player: no edit
  EXPECT_EQ(m.editedTracks(), (std::vector<bool>{false, false, false, false}));
  m.setCursor({1, 4});
  ASSERT_TRUE(m.setKey(2.0f));
  ASSERT_TRUE(m.deleteSelection()); // no keys again, but the author took them
  m.setCursor({2, 0});
  ASSERT_TRUE(m.toggleMute());
  // The undo takes the mute back but leaves c's flag set.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.editedTracks(), (std::vector<bool>{false, true, true, false}));
  std::string error;
  ASSERT_TRUE(m.renameTrack(3, "e", error)) << error;
  // The added track becomes number 4, so the list grows to five flags. Track a, with its key from
  // loading, is the only one left unmarked.
  ASSERT_TRUE(m.addTrack("f", error)) << error;
  EXPECT_EQ(m.editedTracks(), (std::vector<bool>{false, true, true, true, true}));
  m.reset(Document());
  EXPECT_TRUE(m.editedTracks().empty());
}

// A new tempo is an edit of its own: undone and redone, unsaved until saved, refused out of
// the project file's range or when nothing changes.
TEST(ModelHistory, TheTempoIsAnEdit)
{
  Model m = modelOf("0=1", "", "");
  ASSERT_EQ(m.document().bpm, 120.0);
  ASSERT_EQ(m.document().rpb, 4);
  EXPECT_FALSE(m.setTempo(120.0, 4)) << "the tempo already";
  EXPECT_FALSE(m.setTempo(0.0, 4));
  EXPECT_FALSE(m.setTempo(140.0, 0));
  // Not a number compares false with everything, so a range check has to be written so that it
  // refuses it too.
  EXPECT_FALSE(m.setTempo(std::nan(""), 8));
  EXPECT_FALSE(m.modified());
  ASSERT_TRUE(m.setTempo(140.5, 8));
  EXPECT_EQ(m.document().bpm, 140.5);
  EXPECT_EQ(m.document().rpb, 8);
  EXPECT_TRUE(m.modified());
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.document().bpm, 120.0);
  EXPECT_EQ(m.document().rpb, 4);
  EXPECT_FALSE(m.modified());
  ASSERT_TRUE(m.redo());
  EXPECT_EQ(m.document().bpm, 140.5);
  EXPECT_EQ(m.document().rpb, 8);
}

TEST(ModelListeners, EveryAppliedChangeIsReportedUndoIncluded)
{
  Model m = modelOf("0=1 1=2", "", "");
  std::vector<std::string> seen;
  // A null key pointer means that the key on that row was deleted. The cast to int is exact here
  // because the test uses whole values only.
  int id = m.addKeyListener([&](int track, int row, const track_key *k) {
    seen.push_back(std::to_string(track) + ":" + std::to_string(row) +
                   (k ? "=" + std::to_string(static_cast<int>(k->value)) : " deleted"));
  });
  m.setCursor({1, 2});
  m.setKey(5);
  m.selectBlock({0, 0}, {0, 1});
  m.deleteSelection();
  m.undo();
  // Deleting a block reports its keys one by one in row order, and the single undo that restores
  // them reports both again with their values.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:2=5", "0:0 deleted", "0:1 deleted", "0:0=1",
                                            "0:1=2"}));
  m.removeKeyListener(id);
  // The redo deletes the two keys again, but the removed listener no longer hears of it, so the
  // count stays at five.
  m.redo();
  EXPECT_EQ(seen.size(), 5u);
}

TEST(ModelListeners, TheListenerSeesTheDocumentAlreadyChanged)
{
  Model m = modelOf("", "", "");
  double seenValue = -1;
  m.addKeyListener([&](int track, int, const track_key *) {
    // Reads the document from inside the callback instead of the key passed in, which only works
    // if the change is stored before listeners are called.
    seenValue = m.document().tracks[track].value(0);
  });
  m.setKey(4);
  EXPECT_EQ(seenValue, 4.0);
}

TEST(ModelBookmarks, ToggleIsUndoableAndTheCursorJumps)
{
  Model m = modelOf("", "", "");
  m.goToRow(16);
  ASSERT_TRUE(m.toggleBookmark());
  m.goToRow(64);
  ASSERT_TRUE(m.toggleBookmark());
  m.goToRow(32);
  EXPECT_TRUE(m.nextBookmark());
  EXPECT_EQ(m.cursor().row, 64);
  // The cursor is on the bookmark at 64 itself: a jump looks strictly beyond the current row, so
  // there is no next one.
  EXPECT_FALSE(m.nextBookmark());
  EXPECT_TRUE(m.previousBookmark());
  EXPECT_EQ(m.cursor().row, 16);
  EXPECT_FALSE(m.previousBookmark());
  EXPECT_EQ(m.document().bookmarks, (std::set<int>{16, 64}));

  m.goToRow(16);
  ASSERT_TRUE(m.toggleBookmark()); // off again
  EXPECT_EQ(m.document().bookmarks, (std::set<int>{64}));
  // The first undo puts 16 back, giving 16 and 64; the second takes away 64, the bookmark set
  // before that. The cursor jumps in between are not undo steps.
  m.undo();
  m.undo();
  EXPECT_EQ(m.document().bookmarks, (std::set<int>{16}));
}

TEST(ModelCursor, MovesAreClampedAndShiftExtendsTheSelection)
{
  Model m = modelOf("", "", "");
  m.moveCursor(-1, -5);
  EXPECT_EQ(m.cursor(), (Cursor{0, 0}));
  // With three columns, ten to the right stops at column 2, and the row stops at kMaxRow.
  m.moveCursor(10, editor::kMaxRow + 10);
  EXPECT_EQ(m.cursor(), (Cursor{2, editor::kMaxRow}));

  m.setCursor({0, 2});
  // The first extending move fixes the anchor at {0, 2}. The next one only moves the cursor, so
  // the block ends at {1, 5}.
  m.moveCursor(1, 0, true);
  m.moveCursor(0, 3, true);
  Cursor first, last;
  m.selectedBlock(first, last);
  EXPECT_EQ(first, (Cursor{0, 2}));
  EXPECT_EQ(last, (Cursor{1, 5}));
  // A move without extending drops the selection. The selected block is then the cursor's single
  // cell, which is how the block edits also work at the cursor.
  m.moveCursor(0, 1);
  EXPECT_FALSE(m.selection().active);
  m.selectedBlock(first, last);
  EXPECT_EQ(first, (Cursor{1, 6}));
  EXPECT_EQ(last, (Cursor{1, 6}));
}

TEST(ModelColumns, GroupsSitTogetherAndFold)
{
  Model m;
  // The group is the part of the name before the last dot, so light.pos.x belongs to light.pos,
  // and fade gets a group with an empty name. The names are asked for in mixed order to tell
  // column order from track order.
  for (const char *name : {"cam.x", "fade", "cam.y", "light.pos.x", "cam.z", "light.pos.y"})
    m.trackIndex(name);
  EXPECT_EQ(m.trackIndex("fade"), 1) << "lookup does not create a second track";
  std::vector<std::string> order;
  for (int c = 0; c < m.columnCount(); ++c)
    order.push_back(m.document().tracks[m.column(c)].name());
  EXPECT_EQ(order, (std::vector<std::string>{"cam.x", "cam.y", "cam.z", "fade", "light.pos.x",
                                             "light.pos.y"}));
  ASSERT_EQ(m.groups().size(), 3u);
  EXPECT_EQ(m.groups()[0].name, "cam");
  EXPECT_EQ(m.groups()[1].name, "");
  EXPECT_EQ(m.groups()[2].name, "light.pos");

  m.setCursor({3, 7}); // on "fade"
  m.setFolded("cam", true);
  // A folded group takes no columns at all: fade and the two light tracks remain. Fade is then
  // column 0 instead of 3, so the cursor has to change column to stay on its track.
  EXPECT_EQ(m.columnCount(), 3);
  EXPECT_EQ(m.document().tracks[m.currentTrack()].name(), "fade") << "the cursor keeps its track";
  EXPECT_EQ(m.columnOf(0), -1);
  m.setFolded("cam", false);
  EXPECT_EQ(m.columnCount(), 6);
  EXPECT_EQ(m.columnOf(0), 0);
}

// Tracks added one by one (as players ask for them) are placed exactly as a model built from
// the whole document places them, folded groups included, and lookups find every name again
// after the index has been rebuilt by a rename behind its back.
TEST(ModelColumns, TracksAddedOneByOneSitWhereTheWholeDocumentPutsThem)
{
  // The seed is fixed, so every run tries the same names and a failure can be repeated.
  std::mt19937 rng(21);
  Model grown;
  grown.trackIndex("g1.seed");
  // Folded before the others arrive, so that tracks joining g1 are also placed while it is hidden.
  grown.setFolded("g1", true);
  std::vector<std::string> names = {"g1.seed"};
  for (int i = 0; i < 400; ++i) {
    const unsigned kind = rng() % 3;
    // Every name ends in the loop counter, so none repeats and 400 tracks are really added. The
    // three kinds are a track without a group, one in g0 to g5 and one in a nested group such as
    // g2.sub.
    std::string name = kind == 0   ? "solo" + std::to_string(i)
                       : kind == 1 ? "g" + std::to_string(rng() % 6) + "." + std::to_string(i)
                                   : "g" + std::to_string(rng() % 3) + ".sub." + std::to_string(i);
    grown.trackIndex(name);
    names.push_back(name);
  }
  Document whole;
  for (const std::string &n : names)
    whole.trackIndex(n);
  Model built(std::move(whole));
  built.setFolded("g1", true);
  ASSERT_EQ(grown.columnCount(), built.columnCount());
  for (int c = 0; c < built.columnCount(); ++c)
    ASSERT_EQ(grown.column(c), built.column(c)) << "column " << c;
  ASSERT_EQ(grown.groups().size(), built.groups().size());
  for (size_t g = 0; g < built.groups().size(); ++g) {
    EXPECT_EQ(grown.groups()[g].name, built.groups()[g].name);
    EXPECT_EQ(grown.groups()[g].tracks, built.groups()[g].tracks);
  }
  // Track numbers follow the order of asking, however the columns are arranged, so name i must be
  // track i.
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(grown.document().findTrack(names[i]), static_cast<int>(i)) << names[i];

  Document renamed;
  for (const char *n : {"a", "b", "c"})
    renamed.trackIndex(n);
  // Writing to the tracks directly leaves the name lookup out of date: it must notice that slot 1
  // no longer holds b, and still find z there.
  renamed.tracks[1] = editor::Track("z"); // b renamed to z, the index not told
  EXPECT_EQ(renamed.findTrack("b"), -1);
  EXPECT_EQ(renamed.findTrack("z"), 1);
  // The remembered place of c, 2, is now past the end of the tracks, so the lookup must check it
  // before reading there.
  renamed.tracks.pop_back();
  EXPECT_EQ(renamed.findTrack("c"), -1);
  EXPECT_EQ(renamed.findTrack("a"), 0);
}

// Letting go of empty tracks: only empty candidates that no edit in the history touches go;
// the cursor stays on its track and undo still reaches the right track afterwards.
TEST(ModelColumns, RemovingEmptyTracksKeepsTheHistoryAndTheCursor)
{
  Model m;
  for (const char *n : {"keep", "junk1", "edited", "junk2", "cur"})
    m.trackIndex(n);
  m.setCursor({m.columnOf(2), 3});
  ASSERT_TRUE(m.setKey(5)); // "edited" gets a key...
  ASSERT_TRUE(m.deleteSelection()); // ...and loses it: empty, but in the history
  m.setCursor({m.columnOf(4), 9});
  // The flags mark the candidates by track number; keep and cur are empty too but are not offered.
  // The result maps old numbers to new ones, with -1 for a removed track: edited moves from 2 to 1
  // and cur from 4 to 2.
  const std::vector<int> remap = m.removeEmptyTracks({false, true, true, true, false});
  EXPECT_EQ(remap, (std::vector<int>{0, -1, 1, -1, 2}));
  std::vector<std::string> names;
  for (const auto &t : m.document().tracks)
    names.push_back(t.name());
  EXPECT_EQ(names, (std::vector<std::string>{"keep", "edited", "cur"}));
  EXPECT_EQ(m.document().tracks[m.currentTrack()].name(), "cur");
  EXPECT_EQ(m.document().findTrack("junk2"), -1);
  // The removal is no undo step of its own, so this takes back the deletion of the key. That step
  // was recorded for track 2 and must now reach track 1.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(editor_test::keysOf(m.document(), "edited"), "3=5");
  // The undo does not bring the removed tracks back.
  EXPECT_EQ(m.columnCount(), 3);
}

} // namespace
