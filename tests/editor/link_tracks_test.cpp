// What players see when the author mutes, adds, renames and deletes tracks, over loopback with
// the real sync library as the player: each player's own numbering of the tracks it asked for
// stays right while the editor's tracks come, go and move.
#include "editor/link_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/track_files.h"
#include "editor_support.h"
#include "link_support.h"
#include "temp_dir.h"

namespace {

using editor::Document;
using editor::LinkServer;
using editor::Model;
using editor_test::addKeys;
using editor_test::keysOf;
using editor_test::Player;

class LinkTracksTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Document doc;
    addKeys(doc, "a", "0=1 8=2");
    addKeys(doc, "b", "4=3/linear");
    addKeys(doc, "c", "2=5");
    model.reset(std::move(doc));
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
  }

  void connect(Player &p) { ASSERT_TRUE(editor_test::connect(server, p)); }

  // Pumps until every listed player track holds exactly these keys; false after 10 s.
  bool see(std::vector<Player *> players,
           const std::vector<std::pair<std::pair<Player *, const char *>, std::string>> &want)
  {
    return editor_test::pumpUntil(server, std::move(players), [&] {
      for (const auto &[which, keys] : want)
        if (keysOf(which.first->track(which.second)) != keys)
          return false;
      return true;
    });
  }

  TempDir dir;
  WorkingDirectory cd{dir.path()}; // the players save their track files here
  Model model;
  LinkServer server{model};
};

TEST_F(LinkTracksTest, AMutedTrackReachesPlayersWithoutKeysUntilUnmuted)
{
  Player one, two;
  one.track("b"); // player one's index 0 is b, player two's index 1
  one.track("a");
  two.track("a");
  two.track("b");
  connect(one);
  connect(two);
  ASSERT_TRUE(see({&one, &two}, {{{&one, "b"}, "4=3/linear"}, {{&two, "b"}, "4=3/linear"},
                                 {{&one, "a"}, "0=1 8=2"}}));

  model.setCursor({model.columnOf(1), 6});
  ASSERT_TRUE(model.toggleMute());
  ASSERT_TRUE(see({&one, &two}, {{{&one, "b"}, ""}, {{&two, "b"}, ""}, {{&one, "a"}, "0=1 8=2"},
                                 {{&two, "a"}, "0=1 8=2"}}));
  EXPECT_EQ(sync_get_val(one.track("b"), 5.0), 0.0);

  // Edits to the muted track are kept and held back.
  std::string error;
  ASSERT_TRUE(model.setKey(9));
  model.setCursor({model.columnOf(0), 3});
  ASSERT_TRUE(model.setKey(4)); // a, unmuted, still goes out at once
  ASSERT_TRUE(see({&one, &two}, {{{&one, "a"}, "0=1 3=4 8=2"}, {{&two, "a"}, "0=1 3=4 8=2"}}));
  EXPECT_EQ(keysOf(one.track("b")), "") << "the edit on the muted track went out";
  EXPECT_EQ(keysOf(model.document(), "b"), "4=3/linear 6=9/linear");

  // The players' saved track file keeps the muted track's keys; the players stay without.
  server.saveTracks();
  ASSERT_TRUE(editor_test::pumpUntil(server, {&one, &two}, [&] {
    return editor_test::readFile(dir.file("sync_b.track")).size() > 0;
  }));
  TempDir mine;
  ASSERT_TRUE(editor::writeTrackFiles(model.document(), mine.path(), error)) << error;
  EXPECT_EQ(editor_test::readFile(dir.file("sync_b.track")), editor_test::readFile(mine.file("sync_b.track")));
  ASSERT_TRUE(see({&one, &two}, {{{&one, "b"}, ""}, {{&two, "b"}, ""}}));

  // A player joining meanwhile gets it keyless too.
  Player late;
  late.track("b");
  connect(late);
  model.setCursor({model.columnOf(1), 0});
  ASSERT_TRUE(model.toggleMute()); // unmute: every player gets the keys again
  ASSERT_TRUE(see({&one, &two, &late}, {{{&one, "b"}, "4=3/linear 6=9/linear"},
                                        {{&two, "b"}, "4=3/linear 6=9/linear"},
                                        {{&late, "b"}, "4=3/linear 6=9/linear"}}));
  ASSERT_TRUE(model.undo()); // muted again
  ASSERT_TRUE(see({&one, &two, &late}, {{{&one, "b"}, ""}, {{&late, "b"}, ""}}));
  ASSERT_TRUE(model.undo()); // the key on a: b stays muted
  ASSERT_TRUE(see({&one, &two}, {{{&one, "a"}, "0=1 8=2"}}));
  ASSERT_TRUE(model.undo()); // the key on b: nothing goes out
  ASSERT_TRUE(model.undo()); // the first mute: b's keys as they were
  ASSERT_TRUE(see({&one, &two, &late}, {{{&one, "b"}, "4=3/linear"},
                                        {{&two, "b"}, "4=3/linear"},
                                        {{&late, "b"}, "4=3/linear"}}));
}

TEST_F(LinkTracksTest, RenamingMovesTheKeysToThePlayerAskingForTheNewName)
{
  Player one, two;
  one.track("a");
  one.track("c");
  two.track("c");
  two.track("x"); // not in the project: the editor adds it, empty
  connect(one);
  connect(two);
  ASSERT_TRUE(see({&one, &two}, {{{&one, "a"}, "0=1 8=2"}, {{&one, "c"}, "2=5"}, {{&two, "c"}, "2=5"}}));
  ASSERT_EQ(model.document().findTrack("x"), 3);

  std::string error;
  ASSERT_TRUE(model.renameTrack(0, "x", error)) << error; // the empty x gives way
  ASSERT_TRUE(see({&one, &two}, {{{&one, "a"}, ""}, {{&two, "x"}, "0=1 8=2"},
                                 {{&one, "c"}, "2=5"}, {{&two, "c"}, "2=5"}}));
  // Later edits reach the new name's players only.
  model.setCursor({model.columnOf(0), 4});
  ASSERT_TRUE(model.setKey(7));
  model.setCursor({model.columnOf(2), 1});
  ASSERT_TRUE(model.setKey(6)); // c, moved in the editor, not on the players
  ASSERT_TRUE(see({&one, &two}, {{{&two, "x"}, "0=1 4=7 8=2"}, {{&one, "c"}, "1=6 2=5"},
                                 {{&two, "c"}, "1=6 2=5"}}));
  EXPECT_EQ(keysOf(one.track("a")), "");

  ASSERT_TRUE(model.undo());
  ASSERT_TRUE(model.undo());
  ASSERT_TRUE(model.undo()); // the rename: a has its keys again, x is the empty track
  ASSERT_TRUE(see({&one, &two}, {{{&one, "a"}, "0=1 8=2"}, {{&two, "x"}, ""},
                                 {{&one, "c"}, "2=5"}, {{&two, "c"}, "2=5"}}));
  EXPECT_EQ(model.document().tracks[3].name(), "x");
  ASSERT_TRUE(model.redo());
  ASSERT_TRUE(see({&one, &two}, {{{&one, "a"}, ""}, {{&two, "x"}, "0=1 8=2"}}));
}

TEST_F(LinkTracksTest, AddingAndDeletingKeepEachPlayersNumbering)
{
  Player one;
  one.track("c"); // index 0, the editor's track 2
  one.track("b");
  connect(one);
  ASSERT_TRUE(see({&one}, {{{&one, "c"}, "2=5"}, {{&one, "b"}, "4=3/linear"}}));

  std::string error;
  EXPECT_FALSE(server.removeTrack(1, error));
  EXPECT_EQ(error, "track 'b' not deleted: a connected player asks for it");
  ASSERT_TRUE(server.removeTrack(0, error)) << error; // a: c and b move up in the editor
  model.setCursor({model.columnOf(model.document().findTrack("c")), 6});
  ASSERT_TRUE(model.setKey(1));
  ASSERT_TRUE(see({&one}, {{{&one, "c"}, "2=5 6=1"}, {{&one, "b"}, "4=3/linear"}}));

  ASSERT_TRUE(model.addTrack("new", error)) << error;
  ASSERT_TRUE(model.undo()); // the track added
  ASSERT_TRUE(model.undo()); // c's key
  ASSERT_TRUE(model.undo()); // a comes back first: c and b move down again
  model.setCursor({model.columnOf(model.document().findTrack("b")), 0});
  ASSERT_TRUE(model.setKey(2));
  ASSERT_TRUE(see({&one}, {{{&one, "c"}, "2=5"}, {{&one, "b"}, "0=2 4=3/linear"}}));
  EXPECT_EQ(keysOf(model.document(), "a"), "0=1 8=2");

  // Renaming a track a player asks for leaves that player without keys; a track that takes
  // the name later, added or renamed, is the player's again.
  ASSERT_TRUE(model.renameTrack(model.document().findTrack("b"), "bee", error)) << error;
  ASSERT_TRUE(see({&one}, {{{&one, "b"}, ""}, {{&one, "c"}, "2=5"}}));
  ASSERT_TRUE(model.addTrack("b", error)) << error;
  model.setCursor({model.columnOf(model.document().findTrack("b")), 3});
  ASSERT_TRUE(model.setKey(8));
  ASSERT_TRUE(see({&one}, {{{&one, "b"}, "3=8"}}));
  ASSERT_TRUE(model.deleteSelection());
  ASSERT_TRUE(model.renameTrack(model.document().findTrack("bee"), "b", error)) << error;
  ASSERT_TRUE(see({&one}, {{{&one, "b"}, "0=2 4=3/linear"}, {{&one, "c"}, "2=5"}}));
}

} // namespace
