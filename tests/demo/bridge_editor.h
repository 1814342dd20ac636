// A scripted keyframe editor for the sync bridge's tests: listens on 127.0.0.1 on a thread of
// its own, so the bridge's blocking connection attempts complete while the test waits. It
// either drops every connection at once (to count attempts) or greets, records the track
// requests and row reports, and answers each track request with the keys scripted for it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bridge_test {

struct Key {
  int32_t row;
  float value;
  uint8_t type;
};

class BridgeEditor {
public:
  enum Mode { DropAtOnce, Greet };

  BridgeEditor(uint16_t port, Mode mode) : mode(mode) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening = ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(listener, 16) == 0;
    if (listening)
      worker = std::thread([this] { run(); });
  }

  ~BridgeEditor() {
    stopping = true;
    if (worker.joinable())
      worker.join();
    dropLink();
    ::close(listener);
  }

  BridgeEditor(const BridgeEditor &) = delete;
  BridgeEditor &operator=(const BridgeEditor &) = delete;

  bool ok() const { return listening; }

  // Keys sent as set-key messages when the track of that name is requested.
  void script(const std::string &track, std::vector<Key> keys) {
    std::lock_guard<std::mutex> lock(mutex);
    scripted[track] = std::move(keys);
  }

  // Sends raw bytes on the current link (a command of the editor); false without a link.
  bool send(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    return link >= 0 && ::send(link, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                            static_cast<ssize_t>(bytes.size());
  }

  // Closes the current link, as an editor that quits.
  void dropLink() {
    std::lock_guard<std::mutex> lock(mutex);
    if (link >= 0)
      ::close(link);
    link = -1;
  }

  int connections() const { return accepted; }
  // True while a greeted link is up (set just after the greeting reply went out).
  bool linked() const {
    std::lock_guard<std::mutex> lock(mutex);
    return link >= 0;
  }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return requested;
  }
  std::vector<int32_t> rows() const {
    std::lock_guard<std::mutex> lock(mutex);
    return reported;
  }

  // Waits until `done` holds, at most `seconds`.
  static bool waitUntil(const std::function<bool()> &done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }

  static std::vector<uint8_t> setKey(uint32_t track, const Key &key) {
    std::vector<uint8_t> out = {0};
    uint32_t bits = 0;
    std::memcpy(&bits, &key.value, sizeof bits);
    for (uint32_t field : {track, static_cast<uint32_t>(key.row), bits}) {
      const std::vector<uint8_t> b = be32(field);
      out.insert(out.end(), b.begin(), b.end());
    }
    out.push_back(key.type);
    return out;
  }

private:
  static int32_t readBe32(const uint8_t *b) {
    return static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 |
                                uint32_t(b[2]) << 8 | uint32_t(b[3]));
  }

  // Reads exactly `size` bytes, waiting at most a second; false on a closed link.
  bool readAll(int socket, uint8_t *into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      pollfd p{socket, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0)
        return false;
      const ssize_t n = ::recv(socket, into + got, size - got, 0);
      if (n <= 0)
        return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  void run() {
    while (!stopping) {
      int current;
      {
        std::lock_guard<std::mutex> lock(mutex);
        current = link;
      }
      pollfd polls[2] = {{listener, POLLIN, 0}, {current, POLLIN, 0}};
      if (::poll(polls, current >= 0 ? 2 : 1, 10) <= 0)
        continue;
      if (polls[0].revents & POLLIN)
        acceptOne();
      if (current >= 0 && (polls[1].revents & (POLLIN | POLLHUP)))
        readCommand(current);
    }
  }

  void acceptOne() {
    const int socket = ::accept(listener, nullptr, nullptr);
    if (socket < 0)
      return;
    ++accepted;
    uint8_t greeting[19];
    if (mode == DropAtOnce || !readAll(socket, greeting, sizeof greeting) ||
        std::memcmp(greeting, "hello, synctracker!", 19) != 0 ||
        ::send(socket, "hello, demo!", 12, MSG_NOSIGNAL) != 12) {
      ::close(socket);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (link >= 0)
      ::close(link);
    link = socket;
    requested.clear();
  }

  void readCommand(int socket) {
    uint8_t code = 0;
    uint8_t field[4];
    bool ok = readAll(socket, &code, 1);
    if (ok && code == 2) {
      ok = readAll(socket, field, 4);
      std::string name(ok ? static_cast<std::size_t>(readBe32(field)) : 0, '\0');
      ok = ok && readAll(socket, reinterpret_cast<uint8_t *>(&name[0]), name.size());
      if (ok) {
        std::lock_guard<std::mutex> lock(mutex);
        const uint32_t index = static_cast<uint32_t>(requested.size());
        requested.push_back(name);
        for (const Key &key : scripted[name]) {
          const std::vector<uint8_t> bytes = setKey(index, key);
          ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
      }
    } else if (ok && code == 3) {
      ok = readAll(socket, field, 4);
      if (ok) {
        std::lock_guard<std::mutex> lock(mutex);
        reported.push_back(readBe32(field));
      }
    } else {
      ok = false;
    }
    if (!ok) {
      std::lock_guard<std::mutex> lock(mutex);
      if (link == socket) {
        ::close(link);
        link = -1;
      }
    }
  }

  const Mode mode;
  int listener = -1;
  bool listening = false;
  std::atomic<bool> stopping{false};
  std::atomic<int> accepted{0};
  std::thread worker;
  mutable std::mutex mutex;
  int link = -1;
  std::map<std::string, std::vector<Key>> scripted;
  std::vector<std::string> requested;
  std::vector<int32_t> reported;
};

} // namespace bridge_test
