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
#include <string>
#include <thread>
#include <vector>

#include "scripted_editor.h"
#include "sync_test_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    editor.accept_in_background();
    ASSERT_EQ(sync_tcp_connect(d, "127.0.0.1", editor.port()), 0);
    ASSERT_TRUE(editor.finish_accept());
  }
  int update(int row = 0) { return sync_update(d, row, &callbacks, &transport); }
  // Waits until the editor's bytes have reached the device, so that one update sees them.
  void wait_for_arrival()
  {
    pollfd p = {d->editor_socket, POLLIN, 0};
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
  ScriptedEditor editor;
  Transport transport;
};

TEST_F(SyncLink, GreetingBothWays)
{
  editor.accept_in_background();
  EXPECT_EQ(sync_connect(d, "127.0.0.1", editor.port()), 0);
  ASSERT_TRUE(editor.finish_accept());
  EXPECT_EQ(editor.greeting(), "hello, synctracker!");
  EXPECT_NE(d->editor_socket, -1);
  EXPECT_EQ(update(), 0);
}

TEST_F(SyncLink, AWrongGreetingReplyIsRefused)
{
  int i = create_track(d, "kept");
  track_key k = {3, 1.5f, KEY_STEP};
  sync_set_key(d->tracks[i], &k);
  for (const std::string reply : {"hello, demo?", "HELLO, DEMO!", "hello, demo", ""}) {
    // The editor closes after its reply: a short reply then ends the stream.
    editor.accept_in_background(reply, true, true);
    int result = sync_tcp_connect(d, "127.0.0.1", editor.port());
    EXPECT_TRUE(editor.finish_accept());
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
  EXPECT_EQ(editor.receive(13), get_track_msg("Fade Out"));

  // A track created while connected is requested at once; a known one is not requested again.
  const sync_track *late = sync_get_track(d, "late");
  sync_get_track(d, "cam.x");
  EXPECT_EQ(editor.receive_all(100), get_track_msg("late"));

  send_and_update(set_key_msg(2, 4, 1.0f, KEY_STEP), 0);
  ASSERT_EQ(late->key_count, 1);

  // Reconnecting empties every track and asks for all of them again, in creation order.
  connect();
  EXPECT_EQ(late->key_count, 0);
  EXPECT_EQ(late->keys, nullptr);
  EXPECT_EQ(editor.receive_all(100),
            get_track_msg("cam.x") + get_track_msg("Fade Out") + get_track_msg("late"));
}

TEST_F(SyncLink, KeyEditsApplyToTheIndexedTrack)
{
  sync_get_track(d, "a");
  sync_get_track(d, "b");
  connect();
  editor.receive_all(50);

  // Track 1, row 16, value 1.0, smooth.
  send_and_update({0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x3f, 0x80, 0x00, 0x00, 0x02}, 0);
  ASSERT_EQ(track(1)->key_count, 1);
  EXPECT_EQ(track(1)->keys[0].row, 16);
  EXPECT_EQ(track(1)->keys[0].value, 1.0f);
  EXPECT_EQ(track(1)->keys[0].type, KEY_SMOOTH);
  EXPECT_EQ(track(0)->key_count, 0);

  // Several messages in one update: negative row, replacement, deletes (one of a row that
  // holds no key, which is ignored and keeps the link).
  send_and_update(set_key_msg(0, -3, -2.5f, KEY_RAMP) + set_key_msg(1, 16, 4.0f, KEY_LINEAR) +
                      set_key_msg(1, 8, 0.5f, KEY_STEP) + del_key_msg(1, 8) + del_key_msg(1, 9),
                  0);
  ASSERT_EQ(track(0)->key_count, 1);
  EXPECT_EQ(track(0)->keys[0].row, -3);
  EXPECT_EQ(track(0)->keys[0].value, -2.5f);
  EXPECT_EQ(track(0)->keys[0].type, KEY_RAMP);
  ASSERT_EQ(track(1)->key_count, 1);
  EXPECT_EQ(track(1)->keys[0].value, 4.0f);
  EXPECT_EQ(track(1)->keys[0].type, KEY_LINEAR);

  send_and_update(del_key_msg(1, 16), 0);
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
      {"key type 4", set_key_msg(0, 5, 9.0f, 4)},
      {"key type 255", set_key_msg(0, 5, 9.0f, 255)},
      {"set: index equal to the count", set_key_msg(2, 5, 9.0f, KEY_STEP)},
      {"set: index with the top bit", set_key_msg(0x80000000u, 5, 9.0f, KEY_STEP)},
      {"delete: index equal to the count", del_key_msg(2, 1)},
  };
  sync_get_track(d, "a");
  sync_get_track(d, "b");
  for (const auto &c : cases) {
    connect();
    // What came before the bad message stays applied; what follows it is never read.
    send_and_update(set_key_msg(0, 1, 1.0f, KEY_STEP) + c.message + set_key_msg(1, 2, 2.0f, KEY_STEP), -1);
    EXPECT_EQ(d->editor_socket, -1) << c.what;
    EXPECT_TRUE(editor.sees_close()) << c.what;
    ASSERT_EQ(track(0)->key_count, 1) << c.what;
    EXPECT_EQ(track(0)->keys[0].value, 1.0f) << c.what;
    EXPECT_EQ(track(1)->key_count, 0) << c.what;
  }
}

TEST_F(SyncLink, TransportCommandsReachTheCallbacks)
{
  connect();
  send_and_update(Bytes{0x03, 0xff, 0xff, 0xff, 0xff} + set_row_msg(1234567) + Bytes{0x04, 0x01} +
                      Bytes{0x04, 0x00} + Bytes{0x04, 0xff},
                  0);
  EXPECT_EQ(transport.rows, (std::vector<int>{-1, 1234567}));
  EXPECT_EQ(transport.pauses, (std::vector<int>{1, 0, 255}));
  for (void *p : transport.data_seen)
    EXPECT_EQ(p, &transport);

  // Without a callback record, or with empty entries, the commands are still consumed.
  const sync_cb empty = {nullptr, nullptr, nullptr};
  editor.send(set_row_msg(7) + Bytes{0x04, 0x01});
  wait_for_arrival();
  EXPECT_EQ(sync_update(d, 0, nullptr, nullptr), 0);
  editor.send(set_row_msg(8) + Bytes{0x04, 0x00});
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
  send_and_update(set_key_msg(0, 0, 1.0f, KEY_LINEAR) + set_key_msg(0, 8, 0.5f, KEY_STEP) + Bytes{0x05}, 0);
  EXPECT_EQ(read_file("sync_fade.track"),
            (Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x01, 0x08,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00}));
  EXPECT_EQ(read_file("sync_a/b.track"), (Bytes{0, 0, 0, 0}));

  // A save that fails (a file where the directory should be) still keeps the link.
  ASSERT_EQ(system("rm -r sync_a && touch sync_a"), 0);
  send_and_update(Bytes{0x05}, 0);
  EXPECT_NE(d->editor_socket, -1);
  send_and_update(set_row_msg(3), 0);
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
    send_and_update(Bytes{c.code} + set_row_msg(5), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(d->editor_socket, -1);
    EXPECT_TRUE(editor.sees_close());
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
  EXPECT_EQ(editor.receive_all(100), Bytes{}) << "no row while paused";

  transport.playing = 1;
  for (int row : {5, 5, 6, 6, 6, -2, 5})
    EXPECT_EQ(update(row), 0);
  EXPECT_EQ(editor.receive_all(100), set_row_msg(5) + set_row_msg(6) + set_row_msg(-2) + set_row_msg(5));
  EXPECT_EQ(d->last_sent_row, 5);

  // The last row sent survives a reconnection.
  connect();
  EXPECT_EQ(update(5), 0);
  EXPECT_EQ(update(6), 0);
  EXPECT_EQ(editor.receive_all(100), set_row_msg(6));
}

TEST_F(SyncLink, CommandsAreHandledBeforeTheRowIsReported)
{
  connect();
  transport.playing = 1;
  send_and_update(set_row_msg(40) + Bytes{0x04, 0x00}, 0);
  EXPECT_EQ(transport.rows, (std::vector<int>{40}));
  EXPECT_EQ(editor.receive_all(100), set_row_msg(0));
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
  editor.receive_all(50);
  d->link_timeout_ms = 3000; // the writer thread may be slow to run on a loaded machine
  const Bytes stream = set_key_msg(0, 16, 1.0f, KEY_SMOOTH) + set_row_msg(-9) + set_key_msg(0, 2, 3.0f, KEY_RAMP);
  // Pieces cut inside every field, and one that carries the end of a message together with
  // the start of the next.
  const std::vector<size_t> cuts = {1, 3, 6, 10, 13, 16, 21, 22, 30, stream.size()};
  editor.send(Bytes(stream.begin(), stream.begin() + 1));
  wait_for_arrival();
  ScriptedEditor *e = &editor;
  std::thread writer([e, &stream, &cuts] {
    for (size_t i = 1; i < cuts.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      e->send(Bytes(stream.begin() + cuts[i - 1], stream.begin() + cuts[i]));
    }
  });
  // Each update waits for the rest of a begun message; keep updating until everything is in.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (track(0)->key_count < 2 && Clock::now() < deadline)
    ASSERT_EQ(update(), 0);
  writer.join();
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
  Bytes msg = set_key_msg(0, 1, 1.0f, KEY_STEP);
  editor.send(Bytes(msg.begin(), msg.begin() + 7));
  editor.close_peer();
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
  Bytes msg = set_key_msg(0, 1, 1.0f, KEY_STEP);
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
  EXPECT_TRUE(editor.sees_close());
}

TEST_F(SyncLink, APeerThatNeverAnswersTheGreetingIsGivenUp)
{
  int i = create_track(d, "kept");
  track_key k = {3, 1.5f, KEY_STEP};
  sync_set_key(d->tracks[i], &k);
  editor.accept_in_background("", false);
  auto start = Clock::now();
  EXPECT_EQ(sync_tcp_connect(d, "127.0.0.1", editor.port()), -1);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(editor.finish_accept());
  EXPECT_EQ(editor.greeting(), "hello, synctracker!");
  EXPECT_TRUE(editor.sees_close());
  EXPECT_EQ(d->editor_socket, -1);
  EXPECT_EQ(track(i)->key_count, 1);
}

TEST_F(SyncLink, NoEditorListeningFailsAtOnce)
{
  // A bound socket that does not listen holds a port on which every connection is refused.
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, (sockaddr *)&a, sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(holder, (sockaddr *)&a, &len), 0);
  EXPECT_EQ(sync_tcp_connect(d, "127.0.0.1", ntohs(a.sin_port)), -1);
  close(holder);
  EXPECT_EQ(sync_tcp_connect(d, "no-such-host.invalid", 1338), -1);
  EXPECT_EQ(d->editor_socket, -1);
}

TEST_F(SyncLink, APeerThatVanishedWhileWeSendDoesNotEndTheProcess)
{
  connect();
  // The editor goes away; our first send still succeeds and is answered with a reset, after
  // which a send without MSG_NOSIGNAL would raise SIGPIPE and end this test program.
  editor.close_peer();
  wait_for_arrival();
  sync_get_track(d, "first");
  pollfd p = {d->editor_socket, POLLOUT, 0};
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
  EXPECT_TRUE(editor.sees_close());
}

} // namespace
