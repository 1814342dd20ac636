// The link server against the real sync library as the player, in-process on loopback: the
// greeting, each player's own track numbering, keys delivered on request, edits (and undo)
// reaching every player, transport and save commands, and the faults a player can bring: a
// player that stops reading is dropped while the others are served, garbage drops only its
// sender. Waits are bounded by deadlines, never by sleeping a fixed time.
#include "editor/link_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/track_files.h"
#include "editor_support.h"
#include "link_support.h"
#include "sync/device.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using editor::Document;
using editor::LinkServer;
using editor::Model;
using editor_test::addKeys;
using editor_test::getTrack;
using editor_test::Player;
using editor_test::RawClient;

constexpr auto kDeadline = std::chrono::seconds(10);

class LinkServerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(cd.ok());
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
    ASSERT_NE(server.port(), 0);
  }

  void connect(Player &p) { ASSERT_TRUE(editor_test::connect(server, p)) << "the player could not connect"; }

  bool pumpUntil(std::vector<Player *> players, const std::function<bool()> &done)
  {
    return editor_test::pumpUntil(server, std::move(players), done);
  }

  static std::string keys(const sync_track *t) { return editor_test::keysOf(t); }

  const editor::PlayerStatus *status(const std::string &reasonPart)
  {
    static std::vector<editor::PlayerStatus> list;
    list = server.players();
    for (const auto &s : list)
      if (s.dropped && s.reason.find(reasonPart) != std::string::npos)
        return &s;
    return nullptr;
  }

  TempDir dir;
  WorkingDirectory cd{dir.path()};
  Model model;
  LinkServer server{model};
};

TEST_F(LinkServerTest, GreetingReplyAndKeysOfRequestedTracks)
{
  RawClient raw(server.port());
  ASSERT_TRUE(raw.connected());
  ASSERT_TRUE(raw.send("hello, synctracker!"));
  std::string got;
  const auto deadline = Clock::now() + kDeadline;
  while (got.size() < 14 && Clock::now() < deadline) {
    server.poll();
    got += raw.drain();
  }
  EXPECT_EQ(got, std::string("hello, demo!\x04\0", 14)) << "the reply, then the transport: play";

  Document doc;
  addKeys(doc, "a", "0=1/linear 16=2.5");
  model.reset(std::move(doc));
  ASSERT_TRUE(raw.send(getTrack("a")));
  got.clear();
  while (got.size() < 28 && Clock::now() < deadline) {
    server.poll();
    got += raw.drain();
  }
  EXPECT_EQ(got, std::string("\x00\0\0\0\0" "\0\0\0\0" "\x3f\x80\0\0" "\x01"
                             "\x00\0\0\0\0" "\0\0\0\x10" "\x40\x20\0\0" "\x00", 28));
  ASSERT_EQ(server.connectedPlayers(), 1);
  EXPECT_EQ(server.players()[0].address.rfind("127.0.0.1:", 0), 0u);
  EXPECT_TRUE(server.players()[0].greeted);
  EXPECT_EQ(server.players()[0].tracks, 1);
}

TEST_F(LinkServerTest, EachPlayerHasItsOwnNumberingAndGetsTheKeysItAsksFor)
{
  Document doc;
  addKeys(doc, "a", "0=1 8=2/smooth");
  addKeys(doc, "b", "4=-3/ramp");
  model.reset(std::move(doc));

  Player one, two;
  one.track("b"); // requested in this order when connecting: b is track 0 of player one
  one.track("a");
  two.track("a");
  two.track("new"); // created in the editor, after a and b
  connect(one);
  connect(two);
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] {
    return one.track("a")->key_count == 2 && one.track("b")->key_count == 1 &&
           two.track("a")->key_count == 2 && model.document().tracks.size() == 3;
  }));
  EXPECT_EQ(keys(one.track("a")), "0=1 8=2/smooth");
  EXPECT_EQ(keys(one.track("b")), "4=-3/ramp");
  EXPECT_EQ(keys(two.track("a")), "0=1 8=2/smooth");
  EXPECT_EQ(two.track("new")->key_count, 0);
  EXPECT_EQ(model.document().tracks[2].name(), "new");

  // A track asked for later still gets its keys, numbered next on that player only.
  one.track("new");
  model.setCursor({model.columnOf(2), 5});
  model.setKey(9);
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] {
    return one.track("new")->key_count == 1 && two.track("new")->key_count == 1;
  }));
  EXPECT_EQ(one.track("b")->key_count, 1) << "player one's track 0 is still b";
}

TEST_F(LinkServerTest, EditsAndUndoReachEveryPlayer)
{
  Document doc;
  addKeys(doc, "a", "0=1");
  addKeys(doc, "b", "");
  model.reset(std::move(doc));
  Player one, two;
  one.track("a");
  one.track("b");
  two.track("b");
  two.track("a");
  connect(one);
  connect(two);
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] {
    return one.track("a")->key_count == 1 && two.track("a")->key_count == 1;
  }));

  model.setCursor({0, 4});
  model.setKey(2, KEY_LINEAR);
  model.setCursor({1, 2});
  model.setKey(7);
  model.selectBlock({0, 0}, {0, 0});
  model.deleteSelection();
  auto bothAre = [&](const char *a, const char *b) {
    return keys(one.track("a")) == a && keys(two.track("a")) == a && keys(one.track("b")) == b &&
           keys(two.track("b")) == b;
  };
  EXPECT_TRUE(pumpUntil({&one, &two}, [&] { return bothAre("4=2/linear", "2=7"); }))
      << keys(one.track("a")) << " | " << keys(two.track("a"));
  model.undo();
  model.undo();
  EXPECT_TRUE(pumpUntil({&one, &two}, [&] { return bothAre("0=1 4=2/linear", ""); }))
      << keys(one.track("a")) << " | " << keys(one.track("b"));
  model.redo();
  EXPECT_TRUE(pumpUntil({&one, &two}, [&] { return bothAre("0=1 4=2/linear", "2=7"); }));
  // The players evaluate what the editor shows.
  EXPECT_EQ(sync_get_val(one.track("a"), 2.0), model.document().tracks[0].value(2.0));
}

// A document replaced while players are linked (an autosave restored, a project opened)
// reaches them: the old keys are taken back, the new ones sent, a name the new document lacks
// gets an empty track again, and later edits go on reaching them.
TEST_F(LinkServerTest, AReplacedDocumentReachesLinkedPlayers)
{
  Document doc;
  addKeys(doc, "a", "0=1 4=2");
  addKeys(doc, "b", "2=5");
  model.reset(std::move(doc));
  Player p;
  p.track("a");
  p.track("b");
  p.track("c");
  connect(p);
  ASSERT_TRUE(pumpUntil({&p}, [&] { return keys(p.track("a")) == "0=1 4=2" && keys(p.track("b")) == "2=5"; }));

  Document next;
  addKeys(next, "b", "8=3");
  addKeys(next, "a", "1=7/linear");
  addKeys(next, "other", "0=9");
  model.replace(std::move(next));
  EXPECT_TRUE(pumpUntil({&p}, [&] { return keys(p.track("a")) == "1=7/linear" && keys(p.track("b")) == "8=3"; }))
      << keys(p.track("a")) << " | " << keys(p.track("b"));
  EXPECT_EQ(keys(p.track("c")), "");
  EXPECT_GE(model.document().findTrack("c"), 0) << "the player asks for it";
  EXPECT_EQ(server.requestedTracks().size(), 3u);
  EXPECT_EQ(server.leftoverTracks()[model.document().findTrack("c")], false) << "asked for";

  model.setCursor({model.columnOf(model.document().findTrack("c")), 3});
  model.setKey(4.0f);
  EXPECT_TRUE(pumpUntil({&p}, [&] { return keys(p.track("c")) == "3=4"; })) << keys(p.track("c"));
}

TEST_F(LinkServerTest, TransportRowsFollowingAndSave)
{
  Document doc;
  addKeys(doc, "fade", "0=0/linear 32=1");
  model.reset(std::move(doc));
  Player one, two;
  one.track("fade");
  two.track("fade");
  connect(one);
  connect(two);
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] { return two.track("fade")->key_count == 2; }));

  // Playing: a playing player's row reports move the cursor.
  one.playing = 1;
  one.row = 40;
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] { return model.cursor().row == 40; }));
  EXPECT_TRUE(one.rows.empty()) << "no set-row while playing";

  // Pause: every player pauses; cursor moves then seek every player.
  server.setPlaying(false);
  one.playing = 0;
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] { return one.pauses.size() == 2 && two.pauses.size() == 2; }));
  EXPECT_EQ(one.pauses, (std::vector<int>{0, 1})) << "told to play when it joined, then paused";
  model.moveCursor(0, 8);
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] { return !one.rows.empty() && !two.rows.empty(); }));
  EXPECT_EQ(one.rows, std::vector<int>{48});
  EXPECT_EQ(two.rows, std::vector<int>{48});
  // A paused player reports nothing; it stands where it was sent, for its band in the grid.
  for (const editor::PlayerStatus &p : server.players())
    EXPECT_TRUE(p.reportedRow && p.row == 48) << p.address << " at " << p.row;
  model.moveCursor(0, -20);
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] { return one.rows.size() == 2 && two.rows.size() == 2; }));
  for (const editor::PlayerStatus &p : server.players())
    EXPECT_EQ(p.row, 28) << p.address;
  model.moveCursor(0, 20);
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] { return one.rows.size() == 3 && two.rows.size() == 3; }));

  // Not following: reports no longer move the cursor.
  server.setPlaying(true);
  server.setFollowing(false);
  one.playing = 1;
  one.row = 100;
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] {
    auto p = server.players();
    return one.pauses.size() == 3 && p.size() == 2 && (p[0].row == 100 || p[1].row == 100);
  }));
  EXPECT_EQ(one.pauses.back(), 0);
  EXPECT_EQ(model.cursor().row, 48);

  // Save: the players write the track files, the same bytes as the editor's own.
  server.saveTracks();
  ASSERT_TRUE(pumpUntil({&one, &two}, [&] {
    return std::ifstream(dir.file("sync_fade.track")).good();
  }));
  std::string error;
  TempDir mine;
  ASSERT_TRUE(editor::writeTrackFiles(model.document(), mine.path(), error)) << error;
  EXPECT_EQ(editor_test::readFile(dir.file("sync_fade.track")),
            editor_test::readFile(mine.file("sync_fade.track")));
}

// A player keeps its pause across reconnections, so a joining player must be told the
// editor's transport either way: paused at the cursor's row, or playing.
TEST_F(LinkServerTest, AJoiningPlayerTakesTheEditorsTransport)
{
  model.trackIndex("a");
  const struct {
    bool playing;
    std::vector<int> pauses, rows;
  } cases[] = {{false, {1}, {77}}, {true, {0}, {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.playing ? "playing" : "paused");
    server.setPlaying(c.playing);
    model.goToRow(77);
    server.poll();
    Player p;
    p.track("a");
    connect(p);
    ASSERT_TRUE(pumpUntil({&p}, [&] { return !p.pauses.empty(); }));
    EXPECT_EQ(p.pauses, c.pauses);
    EXPECT_EQ(p.rows, c.rows);
  }
}

// A loop over rows 16..31: a player reporting a row past 31 is sent back to 16, once per
// pass, with the link's ordinary set-row; rows before the loop are left to play into it.
TEST_F(LinkServerTest, ALoopSendsPlayersBackToItsStart)
{
  model.trackIndex("a");
  Player p;
  p.track("a");
  connect(p);
  server.setLoop(16, 31);
  ASSERT_TRUE(server.looping());
  p.playing = 1;
  const struct {
    int reported;
    std::vector<int> sentBack;
  } steps[] = {{8, {}},       {20, {}},       {31, {}},          {32, {16}},
               {33, {16}},    {16, {16}},     {40, {16, 16}},    {17, {16, 16}}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.reported);
    p.row = step.reported;
    ASSERT_TRUE(pumpUntil({&p}, [&] {
      const auto players = server.players();
      return !players.empty() && players[0].row == step.reported && p.rows.size() == step.sentBack.size();
    })) << p.rows.size();
    EXPECT_EQ(p.rows, step.sentBack);
  }
  server.clearLoop();
  p.row = 50;
  ASSERT_TRUE(pumpUntil({&p}, [&] { return server.players()[0].row == 50; }));
  p.row = 51; // a later report: a set-row sent for 50 would have arrived before it was read
  ASSERT_TRUE(pumpUntil({&p}, [&] { return server.players()[0].row == 51; }));
  EXPECT_EQ(p.rows.size(), 2u) << "no loop any more";
}

TEST_F(LinkServerTest, APlayerThatStopsReadingIsDroppedWhileTheOtherIsServed)
{
  model.trackIndex("a");
  server.setQueueLimit(64 << 10);
  server.setStallTime(200);
  RawClient slow(server.port(), 4096);
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.send("hello, synctracker!" + getTrack("a")));
  Player good;
  good.track("a");
  connect(good);
  ASSERT_TRUE(pumpUntil({&good}, [&] {
    auto p = server.players();
    return p.size() == 2 && p[0].tracks == 1 && p[1].tracks == 1;
  }));
  const int slowId = server.players()[0].id; // accepted first

  // Rounds of 5 000 changed keys (70 000 bytes to each player, past the bound) until the
  // slow one, which never reads, has filled its socket buffers and its queue and made no
  // progress for the stall time. The good one reads and is never dropped.
  int rounds = 0;
  const auto deadline = Clock::now() + kDeadline;
  for (; Clock::now() < deadline && !status("stopped reading"); ++rounds) {
    editor::Edit e;
    for (int row = 0; row < 5000; ++row)
      e.changes.push_back({0, row, std::nullopt, track_key{row, float(rounds + 1), KEY_STEP}});
    ASSERT_TRUE(model.apply(e));
    const float want = float(rounds + 1);
    ASSERT_TRUE(pumpUntil({&good}, [&] {
      const sync_track *t = good.track("a");
      return t->key_count == 5000 && t->keys[0].value == want && t->keys[4999].value == want;
    })) << "round " << rounds;
  }
  const editor::PlayerStatus *dropped = status("stopped reading");
  ASSERT_NE(dropped, nullptr) << "still connected after " << rounds << " rounds";
  EXPECT_EQ(dropped->id, slowId);
  EXPECT_EQ(dropped->reason, "stopped reading (send queue over 0.0625 MiB)");
  EXPECT_EQ(server.connectedPlayers(), 1);

  // The good player goes on receiving edits.
  model.setCursor({0, 20000});
  model.setKey(-1);
  EXPECT_TRUE(pumpUntil({&good}, [&] { return good.track("a")->key_count == 5001; }));
}

TEST_F(LinkServerTest, GarbageDropsOnlyItsSender)
{
  model.trackIndex("a");
  Player good;
  good.track("a");
  connect(good);

  uint32_t tooLong = htonl(editor::kMaxTrackNameLength + 1);
  struct Case {
    std::string bytes;
    const char *reason;
  } cases[] = {
      {"hello, tracker!!!!!!", "wrong greeting"},
      {"HELLO", "wrong greeting"},
      {"hello, synctracker!\x07", "unknown message code 0x07"},
      {std::string("hello, synctracker!\x00\0\0\0\0\0\0\0\0\0\0\0\0\0", 33),
       "unknown message code 0x00"},
      {"hello, synctracker!\x02" + std::string(reinterpret_cast<char *>(&tooLong), 4),
       "track name longer than 248 bytes"},
      {"hello, synctracker!" + getTrack("b") + std::string("\x03\0\0\0\x05\xff", 6), "unknown message code 0xff"},
      {"hello, synctracker!", "closed the connection"},
  };
  float value = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    {
      RawClient bad(server.port());
      ASSERT_TRUE(bad.connected());
      ASSERT_TRUE(bad.send(c.bytes));
      if (std::string(c.reason) != "closed the connection") {
        ASSERT_TRUE(pumpUntil({&good}, [&] {
          bad.drain();
          return bad.closed();
        })) << "the bad player is not dropped";
      } else {
        // Reads the reply first: closing with unread bytes would reset the connection.
        std::string reply;
        ASSERT_TRUE(pumpUntil({&good}, [&] {
          reply += bad.drain();
          return reply == std::string("hello, demo!\x04\0", 14);
        }));
      }
    }
    ASSERT_TRUE(pumpUntil({&good}, [&] { return server.connectedPlayers() == 1; }));
    EXPECT_EQ(server.players()[1].reason, c.reason);
    // Nothing else changed: the good player still gets edits.
    model.setCursor({0, 0});
    model.setKey(value);
    EXPECT_TRUE(pumpUntil({&good}, [&] {
      return good.track("a")->key_count == 1 && good.track("a")->keys[0].value == value;
    }));
    value += 1;
  }
  std::vector<std::string> names;
  for (const auto &t : model.document().tracks)
    names.push_back(t.name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"})) << "only whole requests create tracks";
}

TEST_F(LinkServerTest, SeededRandomStreamsNeverHurtTheOthers)
{
  model.trackIndex("a");
  Player good;
  good.track("a");
  connect(good);
  std::mt19937 rng(1338);
  for (int round = 0; round < 60; ++round) {
    // Mostly well-formed requests and row reports, with a stray byte now and then.
    std::string bytes = round % 5 ? "hello, synctracker!" : "hello, synctrackex!";
    int messages = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int m = 0; m < messages; ++m) {
      switch (rng() % 6) {
      case 0: bytes += getTrack("t" + std::to_string(rng() % 8)); break;
      case 1: bytes += std::string("\x03", 1) + std::string(4, static_cast<char>(rng())); break;
      case 2: bytes += std::string(1, static_cast<char>(rng())); break;
      case 3: bytes += getTrack("a").substr(0, rng() % 7); break; // cut short
      default: bytes += getTrack(std::string(rng() % 300, 'n')); break;
      }
    }
    {
      RawClient client(server.port());
      ASSERT_TRUE(client.connected());
      ASSERT_TRUE(client.send(bytes));
      ASSERT_TRUE(pumpUntil({&good}, [&] {
        client.drain();
        return client.closed() || server.connectedPlayers() == 2;
      }));
    }
    ASSERT_TRUE(pumpUntil({&good}, [&] { return server.connectedPlayers() == 1; }))
        << "round " << round;
  }
  model.setCursor({model.columnOf(0), 3});
  model.setKey(42);
  EXPECT_TRUE(pumpUntil({&good}, [&] {
    return good.track("a")->key_count == 1 && good.track("a")->keys[0].value == 42.0f;
  }));
  EXPECT_EQ(server.connectedPlayers(), 1);
}

TEST_F(LinkServerTest, AConnectionThatNeverGreetsFreesItsPlace)
{
  server.setGreetingTime(50);
  RawClient silent(server.port());
  RawClient halfway(server.port());
  ASSERT_TRUE(silent.connected() && halfway.connected());
  ASSERT_TRUE(halfway.send("hello, sync"));
  ASSERT_TRUE(pumpUntil({}, [&] {
    auto p = server.players();
    return p.size() == 2 && p[0].dropped && p[1].dropped;
  }));
  EXPECT_EQ(server.players()[0].reason, "no greeting in time");
  EXPECT_EQ(server.players()[1].reason, "no greeting in time");
}

TEST_F(LinkServerTest, AtMost32Players)
{
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < editor::kMaxPlayers + 1; ++i) {
    clients.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(clients.back()->connected());
    ASSERT_TRUE(clients.back()->send("hello, synctracker!"));
  }
  ASSERT_TRUE(pumpUntil({}, [&] { return status("too many players") != nullptr; }));
  EXPECT_EQ(server.connectedPlayers(), editor::kMaxPlayers);
  EXPECT_EQ(status("too many players")->reason, "too many players (at most 32)");
}

TEST(LinkServerListen, AnAddressInUseOrInvalidIsAClearError)
{
  Model model;
  LinkServer first(model), second(model);
  std::string error;
  ASSERT_TRUE(first.listen("127.0.0.1", 0, error)) << error;
  EXPECT_FALSE(second.listen("127.0.0.1", first.port(), error));
  EXPECT_EQ(error, "listen on 127.0.0.1:" + std::to_string(first.port()) +
                       ": Address already in use");
  EXPECT_FALSE(second.listen("not an address", 1338, error));
  EXPECT_EQ(error.rfind("listen on not an address:1338: ", 0), 0u) << error;
  EXPECT_FALSE(second.listening());
}

} // namespace
