// Hostile clients against the link server, one after another on the same editor: names
// that are paths or hold NUL, thousands of junk names, tiny requests for huge answers that
// are never read, a track far past a player's queue bound, connections that never greet, a
// half-close, garbage. After each, a normal player must be served, and the editor's files
// must be sound: nothing written outside the demo's directory, every file readable by the
// editor again, and no track file that held keys emptied.
#include "editor/link_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/project_file.h"
#include "editor/track_files.h"
#include "editor_support.h"
#include "link_support.h"
#include "sync/bytes.h"
#include "temp_dir.h"

namespace {

using editor::Document;
using editor::LinkServer;
using editor::Model;
using editor_test::addKeys;
using editor_test::getTrack;
using editor_test::keysOf;
using editor_test::Player;
using editor_test::RawClient;

constexpr int kBigKeys = 200000; // 2.8 MB on the wire, far past a 64 KiB bound's hard limit
constexpr char kGreeting[] = "hello, synctracker!";

class HostileClients : public ::testing::Test {
public: // the table's cases drive the fixture
  void SetUp() override
  {
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(std::filesystem::create_directory(demo));
    cd = std::make_unique<WorkingDirectory>(demo);
    ASSERT_TRUE(cd->ok());
    Document doc;
    addKeys(doc, "a", "0=1 8=2/linear");
    int big = doc.trackIndex("big");
    for (int row = 0; row < kBigKeys; ++row)
      doc.tracks[big].set(track_key{row, float(row), KEY_STEP});
    std::string error;
    ASSERT_TRUE(editor::writeTrackFiles(doc, ".", error)) << error;
    model.reset(std::move(doc));
    server.setGreetingTime(300);
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
  }

  bool pumpUntil(std::vector<Player *> players, const std::function<bool()> &done)
  {
    return editor_test::pumpUntil(server, std::move(players), done);
  }

  // The last dropped connection's reason, or "".
  std::string lastReason()
  {
    for (const auto &p : server.players())
      if (p.dropped)
        return p.reason;
    return "";
  }

  // A raw client that sends `bytes` and is dropped by the server: the reason.
  std::string droppedFor(const std::string &bytes)
  {
    const int before = server.connectedPlayers();
    RawClient c(server.port());
    if (!c.connected() || !c.send(bytes))
      return "<could not send>";
    if (!pumpUntil({}, [&] {
          c.drain();
          return c.closed();
        }))
      return "<not dropped>";
    pumpUntil({}, [&] { return server.connectedPlayers() <= before; });
    return lastReason();
  }

  // A player as the demo runs it connects, gets the keys of "a", and sees an edit.
  void aNormalPlayerIsServed(float value)
  {
    const int before = server.connectedPlayers();
    playerServed(value);
    // Its departure is seen before the next case looks at the reasons of drops.
    EXPECT_TRUE(pumpUntil({}, [&] { return server.connectedPlayers() <= before; }));
  }

  void playerServed(float value)
  {
    Player good;
    good.track("a");
    ASSERT_TRUE(editor_test::connect(server, good)) << "the normal player could not connect";
    const int a = model.document().findTrack("a");
    const std::string before = keysOf(model.document(), "a");
    ASSERT_TRUE(pumpUntil({&good}, [&] { return keysOf(good.track("a")) == before; }))
        << "has " << keysOf(good.track("a"));
    model.setCursor({model.columnOf(a), 4});
    ASSERT_TRUE(model.setKey(value));
    const std::string after = keysOf(model.document(), "a");
    EXPECT_TRUE(pumpUntil({&good}, [&] { return keysOf(good.track("a")) == after; }))
        << "has " << keysOf(good.track("a"));
  }

  // The editor saves its project and track files; both read back, nothing lies outside the
  // demo's directory, no folder was made, and the files that held keys still do.
  void theFilesAreSound()
  {
    std::string error;
    const std::vector<bool> leftover = server.leftoverTracks();
    ASSERT_TRUE(editor::saveProject("sync-project.json", model.document(), error, &leftover))
        << error;
    EXPECT_TRUE(editor::writeTrackFiles(model.document(), ".", error, &leftover)) << error;
    Document loaded, imported;
    ASSERT_TRUE(editor::loadProject("sync-project.json", loaded, error)) << error;
    ASSERT_TRUE(editor::importTrackFiles(".", imported, error)) << error;
    std::vector<std::string> names;
    for (const editor::Track &t : loaded.tracks)
      names.push_back(t.name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "big"})) << "junk stays out of the project";
    EXPECT_EQ(keysOf(imported, "a"), keysOf(model.document(), "a"));
    EXPECT_EQ(imported.tracks[static_cast<size_t>(imported.findTrack("big"))].keyCount(), kBigKeys);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root.path())) {
      const std::string path = entry.path().string();
      if (path == demo)
        continue;
      EXPECT_EQ(path.rfind(demo + "/", 0), 0u) << path << " is outside the demo's directory";
      EXPECT_FALSE(entry.is_directory()) << path << " was made from a name";
    }
  }

  TempDir root;
  const std::string demo = root.file("demo");
  std::unique_ptr<WorkingDirectory> cd;
  Model model;
  LinkServer server{model};
};

TEST_F(HostileClients, EachIsDroppedOrServedAndNoneHurtsAPlayerOrTheFiles)
{
  struct Case {
    const char *what;
    std::function<void(HostileClients &)> attack;
  };
  const Case cases[] = {
      {"a name with a NUL byte",
       [](HostileClients &t) {
         EXPECT_EQ(t.droppedFor(kGreeting + getTrack(std::string("a\0x", 3))),
                   "track name refused: it holds a control character (U+0000)");
       }},
      {"a name that is a path",
       [](HostileClients &t) {
         EXPECT_EQ(t.droppedFor(kGreeting + getTrack("x/../../ESCAPED")),
                   "track name refused: it has a path part '..' (a '/' must separate names "
                   "other than '.' and '..')");
       }},
      {"a name too long for its file",
       [](HostileClients &t) {
         EXPECT_EQ(t.droppedFor(kGreeting + getTrack(std::string(200, '\xff'))),
                   "track name refused: it is not valid UTF-8 (byte 0xff at 0)");
         EXPECT_EQ(t.droppedFor(kGreeting + getTrack(std::string(240, 'x') + "\xc3\xa4\xc3\xa4")),
                   "track name refused: it is too long for its track file name (252 characters "
                   "escaped, at most 248)");
       }},
      {"thousands of distinct names, again and again",
       [](HostileClients &t) {
         const size_t before = t.model.document().tracks.size();
         auto junk = [](int client) {
           std::string bytes = kGreeting;
           for (int i = 0; i < 2000; ++i)
             bytes += getTrack("junk" + std::to_string(client) + "." + std::to_string(i));
           return bytes;
         };
         EXPECT_EQ(t.droppedFor(junk(0)), "asked for more than 1024 new tracks");
         EXPECT_EQ(t.model.document().tracks.size(), before + editor::kMaxNewTracks);
         // A player whose track comes after the junk stays linked while the junk goes.
         Player late;
         late.track("late");
         ASSERT_TRUE(editor_test::connect(t.server, late));
         ASSERT_TRUE(t.pumpUntil({&late}, [&] { return t.model.document().findTrack("late") >= 0; }));
         for (int client = 1; client < 5; ++client)
           EXPECT_EQ(t.droppedFor(junk(client)), "asked for more than 1024 new tracks");
         // 5 120 empty tracks of departed clients, past the 4 096 kept: they are let go.
         EXPECT_TRUE(t.pumpUntil({&late}, [&] {
           return t.model.document().tracks.size() < before + 1 + 5 * editor::kMaxNewTracks;
         }));
         EXPECT_LE(t.model.document().tracks.size(),
                   before + 1 + editor::kMaxLeftoverTracks + editor::kMaxNewTracks);
         const int track = t.model.document().findTrack("late");
         ASSERT_LT(track, static_cast<int>(before + editor::kMaxNewTracks)) << "moved down";
         t.model.setCursor({t.model.columnOf(track), 7});
         ASSERT_TRUE(t.model.setKey(77));
         EXPECT_TRUE(t.pumpUntil({&late}, [&] { return keysOf(late.track("late")) == "7=77"; }));
         t.model.undo(); // "late" keeps no key, and leaves with its player
       }},
      {"tiny requests for huge answers, never read",
       [](HostileClients &t) {
         std::vector<std::unique_ptr<RawClient>> idle;
         for (int i = 0; i < 10; ++i) {
           idle.push_back(std::make_unique<RawClient>(t.server.port(), 4096));
           ASSERT_TRUE(idle.back()->send(kGreeting + getTrack("big") + getTrack("big") +
                                         getTrack("big") + getTrack("big")));
         }
         ASSERT_TRUE(t.pumpUntil({}, [&] {
           int asked = 0;
           for (const auto &p : t.server.players())
             asked += p.dropped ? 0 : p.tracks;
           return asked == 40;
         }));
         // 40 answers of 2.8 MB are asked for; the server holds a chunk per connection.
         EXPECT_LT(t.server.heldBytes(), size_t(8) << 20);
         t.aNormalPlayerIsServed(-3);
         EXPECT_LT(t.server.heldBytes(), size_t(8) << 20);
       }},
      {"a track far past the player's bound, read slowly",
       [](HostileClients &t) {
         t.server.setQueueLimit(64 << 10); // hard limit 1 MiB, the answer is 2.8 MB
         RawClient reader(t.server.port(), 8192);
         ASSERT_TRUE(reader.send(kGreeting + getTrack("big")));
         std::string got;
         const size_t want = 14 + size_t(kBigKeys) * 14; // the greeting, "play", the keys
         EXPECT_TRUE(t.pumpUntil({}, [&] {
           got += reader.drain();
           return got.size() >= want || reader.closed();
         })) << got.size() << " of " << want << " bytes";
         ASSERT_EQ(got.size(), want) << t.lastReason();
         const unsigned char *last =
             reinterpret_cast<const unsigned char *>(got.data()) + want - 14;
         EXPECT_EQ(last[0], 0);
         EXPECT_EQ(get32be(last + 5), uint32_t(kBigKeys - 1));
         t.server.setQueueLimit(editor::kDefaultQueueLimit);
       }},
      {"connections that never greet",
       [](HostileClients &t) {
         std::vector<std::unique_ptr<RawClient>> silent;
         for (int i = 0; i < 40; ++i)
           silent.push_back(std::make_unique<RawClient>(t.server.port()));
         ASSERT_TRUE(t.pumpUntil({}, [&] { return t.server.connectedPlayers() >= 32; }));
         t.aNormalPlayerIsServed(-4); // while they hold every greeting place
         ASSERT_TRUE(t.pumpUntil({}, [&] { return t.server.connectedPlayers() == 0; }));
         EXPECT_EQ(t.lastReason().rfind("no greeting in time", 0), 0u) << t.lastReason();
       }},
      {"a half-close right after the request",
       [](HostileClients &t) {
         RawClient c(t.server.port());
         ASSERT_TRUE(c.send(kGreeting + getTrack("a")));
         c.shutdownSending();
         std::string got;
         ASSERT_TRUE(t.pumpUntil({}, [&] {
           got += c.drain();
           return c.closed();
         }));
         const size_t keys = static_cast<size_t>(
             t.model.document().tracks[static_cast<size_t>(t.model.document().findTrack("a"))]
                 .keyCount());
         EXPECT_EQ(got.size(), 14 + keys * 14) << "the whole answer before the drop";
         EXPECT_EQ(got.substr(0, 14), std::string("hello, demo!\x04\0", 14)) << "the greeting, then play";
         ASSERT_TRUE(t.pumpUntil({}, [&] { return t.server.connectedPlayers() == 0; }));
         EXPECT_EQ(t.lastReason(), "closed the connection");
       }},
      {"garbage",
       [](HostileClients &t) {
         EXPECT_EQ(t.droppedFor("GET / HTTP/1.1\r\nHost: editor\r\n\r\n"), "wrong greeting");
       }},
  };
  float value = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.attack(*this);
    aNormalPlayerIsServed(value++);
    theFilesAreSound();
    if (HasFatalFailure())
      return;
  }
}

} // namespace
