// The editor link against a scripted editor on loopback: greeting, track requests, every
// command, row reports, and the faults a real network brings (split messages, a peer that
// closes, stalls or vanishes).
#include "sync/device.h"
#include "sync/internal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "editor_peer.h"
#include "sync_test_dir.h"

namespace {

using namespace test_support;
using namespace std::chrono_literals;

// Records every transport callback.
struct Transport {
  std::vector<int> rows;
  std::vector<int> pauses;
  int playing = 0;
  std::vector<void *> data_seen;

  static void pause(void *p, int flag)
  {
    static_cast<Transport *>(p)->pauses.push_back(flag);
    static_cast<Transport *>(p)->data_seen.push_back(p);
  }
  static void set_row(void *p, int row)
  {
    static_cast<Transport *>(p)->rows.push_back(row);
    static_cast<Transport *>(p)->data_seen.push_back(p);
  }
  static int is_playing(void *p) { return static_cast<Transport *>(p)->playing; }
};
const sync_cb callbacks = {Transport::pause, Transport::set_row, Transport::is_playing};

class SyncLink : public SyncTestDir {
protected:
  void SetUp() override
  {
    SyncTestDir::SetUp();
    d = sync_create_device("sync");
    d->link_timeout_ms = 500;
  }
  void TearDown() override
  {
    sync_destroy_device(d);
    SyncTestDir::TearDown();
  }
  // Connects the device to the editor; the greeting is checked by the caller where it matters.
  void connect()
  {
    ASSERT_TRUE(editor.ok()) << editor.error();
    ASSERT_EQ(sync_tcp_connect(d, "127.0.0.1", editor.port()), 0);
    ASSERT_TRUE(editor.waitLinked());
  }
  int update(int row = 0) { return sync_update(d, row, &callbacks, &transport); }
  // Waits until the editor's bytes have reached the device, so that one update sees them.
  void wait_for_arrival()
  {
    pollfd p = {int(d->editor_socket), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
  }
  void send_and_update(const Bytes &bytes, int expected_result)
  {
    editor.send(bytes);
    wait_for_arrival();
    EXPECT_EQ(update(), expected_result);
  }
  const sync_track *track(int i) { return d->tracks[i]; }

  sync_device *d = nullptr;
  EditorPeer editor;
  Transport transport;
};

TEST_F(SyncLink, GreetingBothWays)
{
  EXPECT_EQ(sync_connect(d, "127.0.0.1", editor.port()), 0);
  ASSERT_TRUE(editor.waitLinked());
  EXPECT_EQ(editor.greeting(), "hello, synctracker!");
  EXPECT_NE(d->editor_socket, -1);
  EXPECT_EQ(update(), 0);
}

TEST_F(SyncLink, AReplyThatComesLateButWithinTheTimeBoundConnects)
{
  d->link_timeout_ms = 3000;
  GreetingScript slow;
  slow.delay = 200ms;
  editor.setGreeting(slow);
  auto start = Clock::now();
  EXPECT_EQ(sync_tcp_connect(d, "127.0.0.1", editor.port()), 0);
  EXPECT_GE(Clock::now() - start, 200ms) << "the reply was not waited for";
  EXPECT_TRUE(editor.waitLinked());
  EXPECT_NE(d->editor_socket, -1);
}

TEST_F(SyncLink, AWrongGreetingReplyIsRefused)
{
  int i = create_track(d, "kept");
  track_key k = {3, 1.5f, KEY_STEP};
  sync_set_key(d->tracks[i], &k);
  int attempts = 0;
  for (const std::string reply : {"hello, demo?", "HELLO, DEMO!", "hello, demo", ""}) {
    // The editor closes after its reply: a short reply then ends the stream.
    GreetingScript greeting;
    greeting.reply = reply;
    greeting.closeAfterReply = true;
    editor.setGreeting(greeting);
    int result = sync_tcp_connect(d, "127.0.0.1", editor.port());
    EXPECT_EQ(editor.connections(), ++attempts);
    EXPECT_EQ(result, -1) << reply;
    EXPECT_EQ(d->editor_socket, -1) << reply;
    ASSERT_EQ(track(i)->key_count, 1) << "a failed connection keeps the keys";
  }
}

TEST_F(SyncLink, TracksAreRequestedInCreationOrderAndAgainOnReconnection)
{
  sync_get_track(d, "cam.x");
  sync_get_track(d, "Fade Out");
  connect();
  EXPECT_EQ(editor.receive(10), (Bytes{0x02, 0x00, 0x00, 0x00, 0x05, 0x63, 0x61, 0x6d, 0x2e, 0x78}));
  EXPECT_EQ(editor.receive(13), trackRequestMessage("Fade Out"));

  // A track created while connected is requested at once; a known one is not requested again.
  const sync_track *late = sync_get_track(d, "late");
  sync_get_track(d, "cam.x");
  EXPECT_EQ(editor.receiveAll(100ms), trackRequestMessage("late"));

  send_and_update(setKeyMessage(2, 4, 1.0f, KEY_STEP), 0);
  ASSERT_EQ(late->key_count, 1);

  // Reconnecting empties every track and asks for all of them again, in creation order.
  connect();
  EXPECT_EQ(late->key_count, 0);
  EXPECT_EQ(late->keys, nullptr);
  EXPECT_EQ(editor.receiveAll(100ms),
            trackRequestMessage("cam.x") + trackRequestMessage("Fade Out") + trackRequestMessage("late"));
}

TEST_F(SyncLink, KeyEditsApplyToTheIndexedTrack)
{
  sync_get_track(d, "a");
  sync_get_track(d, "b");
  connect();
  editor.receiveAll(50ms);

  // Track 1, row 16, value 1.0, smooth.
  send_and_update({0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x3f, 0x80, 0x00, 0x00, 0x02}, 0);
  ASSERT_EQ(track(1)->key_count, 1);
  EXPECT_EQ(track(1)->keys[0].row, 16);
  EXPECT_EQ(track(1)->keys[0].value, 1.0f);
  EXPECT_EQ(track(1)->keys[0].type, KEY_SMOOTH);
  EXPECT_EQ(track(0)->key_count, 0);

  // Several messages in one update: negative row, replacement, deletes (one of a row that
  // holds no key, which is ignored and keeps the link).
  send_and_update(setKeyMessage(0, -3, -2.5f, KEY_RAMP) + setKeyMessage(1, 16, 4.0f, KEY_LINEAR) +
                      setKeyMessage(1, 8, 0.5f, KEY_STEP) + deleteKeyMessage(1, 8) + deleteKeyMessage(1, 9),
                  0);
  ASSERT_EQ(track(0)->key_count, 1);
  EXPECT_EQ(track(0)->keys[0].row, -3);
  EXPECT_EQ(track(0)->keys[0].value, -2.5f);
  EXPECT_EQ(track(0)->keys[0].type, KEY_RAMP);
  ASSERT_EQ(track(1)->key_count, 1);
  EXPECT_EQ(track(1)->keys[0].value, 4.0f);
  EXPECT_EQ(track(1)->keys[0].type, KEY_LINEAR);

  send_and_update(deleteKeyMessage(1, 16), 0);
  EXPECT_EQ(track(1)->key_count, 0);
  EXPECT_EQ(track(1)->keys, nullptr);
  EXPECT_NE(d->editor_socket, -1);
}

TEST_F(SyncLink, MalformedKeyMessagesCloseTheLinkAndChangeNothing)
{
  const struct {
    const char *what;
    Bytes message;
  } cases[] = {
      {"key type 4", setKeyMessage(0, 5, 9.0f, 4)},
      {"key type 255", setKeyMessage(0, 5, 9.0f, 255)},
      {"set: index equal to the count", setKeyMessage(2, 5, 9.0f, KEY_STEP)},
      {"set: index with the top bit", setKeyMessage(0x80000000u, 5, 9.0f, KEY_STEP)},
      {"delete: index equal to the count", deleteKeyMessage(2, 1)},
  };
  sync_get_track(d, "a");
  sync_get_track(d, "b");
  for (const auto &c : cases) {
    connect();
    // What came before the bad message stays applied; what follows it is never read.
    send_and_update(setKeyMessage(0, 1, 1.0f, KEY_STEP) + c.message + setKeyMessage(1, 2, 2.0f, KEY_STEP), -1);
    EXPECT_EQ(d->editor_socket, -1) << c.what;
    EXPECT_TRUE(editor.seesClose()) << c.what;
    ASSERT_EQ(track(0)->key_count, 1) << c.what;
    EXPECT_EQ(track(0)->keys[0].value, 1.0f) << c.what;
    EXPECT_EQ(track(1)->key_count, 0) << c.what;
  }
}

TEST_F(SyncLink, TransportCommandsReachTheCallbacks)
{
  connect();
  send_and_update(Bytes{0x03, 0xff, 0xff, 0xff, 0xff} + setRowMessage(1234567) + Bytes{0x04, 0x01} +
                      Bytes{0x04, 0x00} + Bytes{0x04, 0xff},
                  0);
  EXPECT_EQ(transport.rows, (std::vector<int>{-1, 1234567}));
  EXPECT_EQ(transport.pauses, (std::vector<int>{1, 0, 255}));
  for (void *p : transport.data_seen)
    EXPECT_EQ(p, &transport);

  // Without a callback record, or with empty entries, the commands are still consumed.
  const sync_cb empty = {nullptr, nullptr, nullptr};
  editor.send(setRowMessage(7) + Bytes{0x04, 0x01});
  wait_for_arrival();
  EXPECT_EQ(sync_update(d, 0, nullptr, nullptr), 0);
  editor.send(setRowMessage(8) + Bytes{0x04, 0x00});
  wait_for_arrival();
  EXPECT_EQ(sync_update(d, 0, &empty, nullptr), 0);
  EXPECT_EQ(transport.rows.size(), 2u);
  EXPECT_NE(d->editor_socket, -1);
}

TEST_F(SyncLink, SaveWritesEveryTrackAndKeepsTheLink)
{
  sync_get_track(d, "fade");
  sync_get_track(d, "a/b");
  connect();
  send_and_update(setKeyMessage(0, 0, 1.0f, KEY_LINEAR) + setKeyMessage(0, 8, 0.5f, KEY_STEP) + Bytes{0x05}, 0);
  EXPECT_EQ(read_file("sync_fade.track"),
            (Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x01, 0x08,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00}));
  EXPECT_EQ(read_file("sync_a/b.track"), (Bytes{0, 0, 0, 0}));

  // A save that fails (a file where the directory should be) still keeps the link.
  std::filesystem::remove_all("sync_a");
  ASSERT_TRUE(writeFile("sync_a", ""));
  send_and_update(Bytes{0x05}, 0);
  EXPECT_NE(d->editor_socket, -1);
  send_and_update(setRowMessage(3), 0);
  EXPECT_EQ(transport.rows, (std::vector<int>{3}));
}

TEST_F(SyncLink, UnknownCommandsAreReportedAndCloseTheLink)
{
  const struct {
    unsigned char code;
    const char *line;
  } cases[] = {{0x02, "unknown cmd: 02\n"}, {0xff, "unknown cmd: ff\n"}, {0x06, "unknown cmd: 06\n"},
               {0xab, "unknown cmd: ab\n"}};
  for (const auto &c : cases) {
    connect();
    testing::internal::CaptureStderr();
    send_and_update(Bytes{c.code} + setRowMessage(5), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(d->editor_socket, -1);
    EXPECT_TRUE(editor.seesClose());
    EXPECT_TRUE(transport.rows.empty()) << "nothing after the unknown code is handled";
  }
}

TEST_F(SyncLink, RowIsReportedOnlyWhilePlayingAndOnlyOnChange)
{
  connect();
  transport.playing = 0;
  EXPECT_EQ(update(5), 0);
  EXPECT_EQ(sync_update(d, 6, nullptr, nullptr), 0);
  const sync_cb no_is_playing = {Transport::pause, Transport::set_row, nullptr};
  EXPECT_EQ(sync_update(d, 7, &no_is_playing, &transport), 0);
  EXPECT_EQ(editor.receiveAll(100ms), Bytes{}) << "no row while paused";

  transport.playing = 1;
  for (int row : {5, 5, 6, 6, 6, -2, 5})
    EXPECT_EQ(update(row), 0);
  EXPECT_EQ(editor.receiveAll(100ms), setRowMessage(5) + setRowMessage(6) + setRowMessage(-2) + setRowMessage(5));
  EXPECT_EQ(d->last_sent_row, 5);

  // The last row sent survives a reconnection.
  connect();
  EXPECT_EQ(update(5), 0);
  EXPECT_EQ(update(6), 0);
  EXPECT_EQ(editor.receiveAll(100ms), setRowMessage(6));
}

TEST_F(SyncLink, CommandsAreHandledBeforeTheRowIsReported)
{
  connect();
  transport.playing = 1;
  send_and_update(setRowMessage(40) + Bytes{0x04, 0x00}, 0);
  EXPECT_EQ(transport.rows, (std::vector<int>{40}));
  EXPECT_EQ(editor.receiveAll(100ms), setRowMessage(0));
}

TEST_F(SyncLink, AFloodOfCommandsIsHandledInOrderAndKeepsTheLink)
{
  sync_get_track(d, "a");
  connect();
  editor.receiveAll(50ms);
  // Far more than the socket buffers hold: the editor sends as fast as the device reads.
  const int copies = 50000;
  editor.flood(setKeyMessage(0, 7, 1.0f, KEY_STEP) + setRowMessage(1), copies);
  editor.flood(setRowMessage(2), 1);
  auto deadline = Clock::now() + 20s;
  while ((transport.rows.empty() || transport.rows.back() != 2) && Clock::now() < deadline) {
    ASSERT_EQ(update(), 0);
    pollfd p = {int(d->editor_socket), POLLIN, 0};
    poll(&p, 1, 10);
  }
  EXPECT_TRUE(editor.waitSent());
  ASSERT_EQ(transport.rows.size(), copies + 1u);
  EXPECT_EQ(transport.rows.back(), 2);
  EXPECT_EQ(std::count(transport.rows.begin(), transport.rows.end(), 1), copies);
  ASSERT_EQ(track(0)->key_count, 1);
  EXPECT_NE(d->editor_socket, -1);
}

TEST_F(SyncLink, ADisconnectedDeviceCallsNoCallback)
{
  transport.playing = 1;
  EXPECT_EQ(update(3), -1);
  EXPECT_EQ(sync_update(d, 3, nullptr, nullptr), -1);
  EXPECT_TRUE(transport.rows.empty());
  EXPECT_TRUE(transport.pauses.empty());
}

TEST_F(SyncLink, AMessageSplitAcrossDelayedWritesIsHandledWhole)
{
  sync_get_track(d, "a");
  connect();
  editor.receiveAll(50ms);
  d->link_timeout_ms = 3000; // the writer thread may be slow to run on a loaded machine
  const Bytes stream = setKeyMessage(0, 16, 1.0f, KEY_SMOOTH) + setRowMessage(-9) + setKeyMessage(0, 2, 3.0f, KEY_RAMP);
  // Pieces cut inside every field, and one that carries the end of a message together with
  // the start of the next; the editor's thread sends them while this one updates.
  editor.send(Bytes(stream.begin(), stream.begin() + 1));
  wait_for_arrival();
  editor.sendInPieces(Bytes(stream.begin() + 1, stream.end()), {2, 5, 9, 12, 15, 20, 21, 29}, 20ms);
  // Each update waits for the rest of a begun message; keep updating until everything is in.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (track(0)->key_count < 2 && Clock::now() < deadline)
    ASSERT_EQ(update(), 0);
  EXPECT_TRUE(editor.waitSent());
  ASSERT_EQ(track(0)->key_count, 2);
  EXPECT_EQ(track(0)->keys[0].row, 2);
  EXPECT_EQ(track(0)->keys[0].value, 3.0f);
  EXPECT_EQ(track(0)->keys[1].row, 16);
  EXPECT_EQ(track(0)->keys[1].type, KEY_SMOOTH);
  EXPECT_EQ(transport.rows, (std::vector<int>{-9}));
  EXPECT_NE(d->editor_socket, -1);
}

TEST_F(SyncLink, APeerThatClosesMidMessageDropsTheLink)
{
  sync_get_track(d, "a");
  connect();
  d->link_timeout_ms = 5000;
  Bytes msg = setKeyMessage(0, 1, 1.0f, KEY_STEP);
  editor.send(Bytes(msg.begin(), msg.begin() + 7));
  editor.disconnect();
  wait_for_arrival();
  auto start = Clock::now();
  EXPECT_EQ(update(), -1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500)) << "the end of stream needs no time-out";
  EXPECT_EQ(d->editor_socket, -1);
  EXPECT_EQ(track(0)->key_count, 0);
}

TEST_F(SyncLink, APeerThatStallsMidMessageDropsTheLinkAfterTheTimeBoundWithoutWaitingInAnUpdate)
{
  sync_get_track(d, "a");
  connect();
  Bytes msg = setKeyMessage(0, 1, 1.0f, KEY_STEP);
  editor.send(Bytes(msg.begin(), msg.begin() + 5));
  wait_for_arrival();
  auto start = Clock::now();
  auto longest = Clock::duration::zero();
  int result = 0;
  while (result == 0 && Clock::now() - start < std::chrono::seconds(5)) {
    auto before = Clock::now();
    result = update();
    longest = std::max(longest, Clock::now() - before);
  }
  auto waited = Clock::now() - start;
  EXPECT_EQ(result, -1);
  EXPECT_GE(waited, std::chrono::milliseconds(400)) << "dropped before the time bound";
  EXPECT_LT(longest, std::chrono::milliseconds(250)) << "an update waited for the rest";
  EXPECT_EQ(track(0)->key_count, 0);
  EXPECT_TRUE(editor.seesClose());
}

TEST_F(SyncLink, APeerThatNeverCompletesTheGreetingIsGivenUp)
{
  int i = create_track(d, "kept");
  track_key k = {3, 1.5f, KEY_STEP};
  sync_set_key(d->tracks[i], &k);
  GreetingScript silent;
  silent.mode = GreetingScript::Silent;
  GreetingScript half; // the first half of the reply, then silence
  half.reply = "hello,";
  const struct {
    const char *what;
    GreetingScript script;
  } cases[] = {{"no reply", silent}, {"half a reply", half}};
  int attempts = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    editor.setGreeting(c.script);
    auto start = Clock::now();
    EXPECT_EQ(sync_tcp_connect(d, "127.0.0.1", editor.port()), -1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(editor.connections(), ++attempts);
    EXPECT_EQ(editor.greeting(), "hello, synctracker!");
    EXPECT_TRUE(editor.seesClose());
    EXPECT_EQ(d->editor_socket, -1);
    EXPECT_EQ(track(i)->key_count, 1);
  }
}

TEST_F(SyncLink, NoEditorListeningFailsAtOnce)
{
  RefusingPort refusing;
  ASSERT_TRUE(refusing.ok());
  EXPECT_EQ(sync_tcp_connect(d, "127.0.0.1", refusing.port()), -1);
  EXPECT_EQ(sync_tcp_connect(d, "no-such-host.invalid", 1338), -1);
  EXPECT_EQ(d->editor_socket, -1);
}

TEST_F(SyncLink, APeerThatVanishedWhileWeSendDoesNotEndTheProcess)
{
  connect();
  // The editor goes away; our first send still succeeds and is answered with a reset, after
  // which a send without MSG_NOSIGNAL would raise SIGPIPE and end this test program.
  editor.disconnect();
  wait_for_arrival();
  sync_get_track(d, "first");
  pollfd p = {int(d->editor_socket), POLLOUT, 0};
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (d->editor_socket != -1 && !(p.revents & (POLLERR | POLLHUP)) && Clock::now() < deadline) {
    poll(&p, 1, 10);
  }
  for (int i = 0; i < 3 && d->editor_socket != -1; ++i)
    sync_get_track(d, ("more" + std::to_string(i)).c_str());
  EXPECT_EQ(d->editor_socket, -1);
  EXPECT_GE(d->track_count, 2);
  EXPECT_EQ(update(), -1);
}

TEST_F(SyncLink, DestroyingAConnectedDeviceClosesTheLink)
{
  connect();
  sync_destroy_device(d);
  d = nullptr;
  EXPECT_TRUE(editor.seesClose());
}

} // namespace
