// The link tests' two kinds of peer: a player as the demo runs it (the real sync library,
// its transport callbacks recorded) and a hand-driven raw client for the bytes and faults the
// sync library would never send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/link_server.h"
#include "sync/device.h"

namespace editor_test {

// A player as the demo runs it: a sync device with its transport callbacks recorded.
struct Player {
  sync_device *device = sync_create_device("sync");
  std::vector<int> pauses;
  std::vector<int> rows;
  int playing = 0;
  int row = 0;

  ~Player() { sync_destroy_device(device); }
  static void pause(void *p, int flag) { static_cast<Player *>(p)->pauses.push_back(flag); }
  static void setRow(void *p, int row) { static_cast<Player *>(p)->rows.push_back(row); }
  static int isPlaying(void *p) { return static_cast<Player *>(p)->playing; }
  int update()
  {
    static const sync_cb callbacks = {pause, setRow, isPlaying};
    return sync_update(device, row, &callbacks, this);
  }
  const sync_track *track(const char *name) { return sync_get_track(device, name); }
};

// A hand-driven client for faults the sync library would never send.
class RawClient {
public:
  explicit RawClient(uint16_t port, int receiveBuffer = 0)
  {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  bool send(const std::string &bytes)
  {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Closes the sending side only: the server still answers what was asked.
  void shutdownSending() { shutdown(fd_, SHUT_WR); }
  // Everything that can be read now.
  std::string drain()
  {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
      got.append(buf, static_cast<size_t>(n));
    if (n == 0)
      closed_ = true;
    return got;
  }
  bool closed() const { return closed_; }

private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

inline std::string getTrack(const std::string &name)
{
  uint32_t n = htonl(static_cast<uint32_t>(name.size()));
  return std::string("\x02", 1) + std::string(reinterpret_cast<const char *>(&n), 4) + name;
}

// Polls the server and updates the players until `done` holds; false after 10 s.
inline bool pumpUntil(editor::LinkServer &server, std::vector<Player *> players,
                      const std::function<bool()> &done)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    server.poll();
    for (Player *p : players)
      p->update();
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// The player connects while the server keeps polling (the connect waits for the reply).
inline bool connect(editor::LinkServer &server, Player &p)
{
  std::atomic<bool> done{false};
  int result = -1;
  std::thread t([&] {
    result = sync_tcp_connect(p.device, "127.0.0.1", server.port());
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    server.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
  return result == 0;
}

} // namespace editor_test
