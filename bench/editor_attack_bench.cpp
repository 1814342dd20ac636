// A normal player joining an editor under attack: 30 hostile sockets at once, ten each
// flooding distinct track names (thousands per connection, reconnecting when dropped),
// asking four times for a track of a million keys and never reading, and connecting without
// ever greeting (reopened as they are dropped). The editor runs its own loop as the program
// does: one poll per 60 Hz frame. Goals: the player is served within 100 ms of its request,
// and the process's resident memory stays under twice its calm figure.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "editor/link_server.h"
#include "resident_memory.h"
#include "sync/device.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBigKeys = 1000000;
constexpr int kPerKind = 10;

std::string getTrack(const std::string &name)
{
  uint32_t n = htonl(static_cast<uint32_t>(name.size()));
  return std::string("\x02", 1) + std::string(reinterpret_cast<const char *>(&n), 4) + name;
}

int connectTo(uint16_t port, int receiveBuffer)
{
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  timeval timeout{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The 30 hostile sockets, each reopened when the editor lets it go; also samples the
// process's resident memory.
class Attack {
public:
  explicit Attack(uint16_t port) : port_(port) {}
  ~Attack() { stop(); }

  void start()
  {
    thread_ = std::thread([this] { run(); });
  }
  void stop()
  {
    running_ = false;
    if (thread_.joinable())
      thread_.join();
  }
  uint64_t peakResident() const { return peak_; }
  long connections() const { return connections_; }

private:
  enum Kind { kNames, kHugeUnread, kSilent };

  int open(Kind kind, int serial)
  {
    int fd = connectTo(port_, kind == kHugeUnread ? 4096 : 0);
    if (fd < 0)
      return -1;
    ++connections_;
    std::string bytes;
    if (kind == kNames) {
      bytes = "hello, synctracker!";
      for (int i = 0; i < 8000; ++i)
        bytes += getTrack("junk" + std::to_string(serial) + "." + std::to_string(i));
    } else if (kind == kHugeUnread) {
      bytes = "hello, synctracker!" + getTrack("big") + getTrack("big") + getTrack("big") +
              getTrack("big");
    }
    if (!bytes.empty())
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); // whatever the editor takes
    return fd;
  }

  void run()
  {
    std::vector<pollfd> fds(3 * kPerKind);
    int serial = 0;
    for (size_t i = 0; i < fds.size(); ++i)
      fds[i] = {open(static_cast<Kind>(i / kPerKind), serial++), POLLRDHUP, 0};
    while (running_) {
      ::poll(fds.data(), fds.size(), 10);
      for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd >= 0 && !(fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
          continue;
        if (fds[i].fd >= 0)
          close(fds[i].fd);
        fds[i].fd = open(static_cast<Kind>(i / kPerKind), serial++);
      }
      peak_ = std::max<uint64_t>(peak_, bench::residentBytes());
    }
    for (pollfd &p : fds)
      if (p.fd >= 0)
        close(p.fd);
  }

  uint16_t port_;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<uint64_t> peak_{0};
  std::atomic<long> connections_{0};
};

// The editor's loop: one poll per 60 Hz frame, on a thread of its own.
class Editor {
public:
  Editor() : model_(project()), server_(model_) {}
  ~Editor() { stop(); }

  bool start(std::string &error)
  {
    if (!server_.listen("127.0.0.1", 0, error))
      return false;
    thread_ = std::thread([this] {
      while (running_) {
        const auto frame = Clock::now();
        server_.poll();
        tracks_ = static_cast<long>(model_.document().tracks.size());
        worstPoll_ = std::max(worstPoll_.load(), std::chrono::duration<double, std::milli>(
                                                     Clock::now() - frame).count());
        std::this_thread::sleep_until(frame + std::chrono::microseconds(16667));
      }
    });
    return true;
  }
  void stop()
  {
    running_ = false;
    if (thread_.joinable())
      thread_.join();
  }
  uint16_t port() const { return server_.port(); }
  long tracks() const { return tracks_; }
  double worstPollMs() const { return worstPoll_; }
  void resetWorstPoll() { worstPoll_ = 0; }

private:
  // "a" with one key and "big" with a million, as loaded from a project.
  static editor::Document project()
  {
    editor::Document doc;
    doc.tracks.emplace_back("a");
    doc.tracks[0].set(track_key{0, 1.0f, KEY_STEP});
    doc.tracks.emplace_back("big");
    std::vector<track_key> keys;
    for (int row = 0; row < kBigKeys; ++row)
      keys.push_back(track_key{row, float(row), KEY_LINEAR});
    doc.tracks[1].assign(keys);
    return doc;
  }

  editor::Model model_;
  editor::LinkServer server_;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<long> tracks_{0};
  std::atomic<double> worstPoll_{0};
};

// One normal player: connects (the greeting), asks for "a", and updates until its key is
// there. Milliseconds from the connect's start and from the request; false when not served.
bool servePlayer(uint16_t port, double &connectMs, double &servedMs)
{
  sync_device *d = sync_create_device("bench_attack_player");
  const sync_track *a = sync_get_track(d, "a");
  const auto begin = Clock::now();
  bool served = sync_tcp_connect(d, "127.0.0.1", port) == 0;
  const auto asked = Clock::now(); // the request is on its way when the connect returns
  const auto deadline = asked + std::chrono::seconds(5);
  while (served && (a->key_count == 0 || a->keys[0].value != 1.0f)) {
    if (sync_update(d, 0, nullptr, nullptr) != 0 || Clock::now() > deadline)
      served = false;
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const auto done = Clock::now();
  sync_destroy_device(d);
  connectMs = std::chrono::duration<double, std::milli>(asked - begin).count();
  servedMs = std::chrono::duration<double, std::milli>(done - asked).count();
  return served;
}

void BM_PlayerServedUnder30HostileSockets(benchmark::State &state)
{
  Editor editor;
  std::string error;
  if (!editor.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double connectMs = 0, servedMs = 0;
  if (!servePlayer(editor.port(), connectMs, servedMs)) {
    state.SkipWithError("the calm player was not served");
    return;
  }
  const uint64_t calm = bench::residentBytes();
  const double calmServedMs = servedMs;

  Attack attack(editor.port());
  attack.start();
  std::this_thread::sleep_for(std::chrono::seconds(2)); // the attack in full swing
  editor.resetWorstPoll();
  double worstConnect = 0, worstServed = 0, totalServed = 0;
  int players = 0, refused = 0;
  for (auto _ : state) {
    const bool ok = servePlayer(editor.port(), connectMs, servedMs);
    refused += !ok;
    ++players;
    worstConnect = std::max(worstConnect, connectMs);
    worstServed = std::max(worstServed, servedMs);
    totalServed += servedMs;
    state.SetIterationTime((connectMs + servedMs) / 1000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  attack.stop();
  state.counters["calm_served_ms"] = calmServedMs;
  state.counters["served_ms_mean"] = totalServed / std::max(1, players);
  state.counters["served_ms_worst"] = worstServed;
  state.counters["connect_ms_worst"] = worstConnect;
  state.counters["not_served"] = refused;
  state.counters["calm_MiB"] = double(calm) / (1 << 20);
  state.counters["peak_MiB"] = double(attack.peakResident()) / (1 << 20);
  state.counters["peak_over_calm"] = double(attack.peakResident()) / double(calm);
  state.counters["hostile_connections"] = double(attack.connections());
  state.counters["project_tracks"] = double(editor.tracks());
  state.counters["worst_poll_ms"] = editor.worstPollMs();
}
BENCHMARK(BM_PlayerServedUnder30HostileSockets)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

} // namespace
