// The scripted editor of editor_peer.h: plain blocking sockets, with poll() for deadlines.
#include "editor_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace editor_test {

namespace {

void put32be(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// Each byte is widened to uint32_t before its shift: a plain uint8_t would be promoted to signed
// int, where a top byte of 0x80 or more does not fit after << 24. The bytes 00 00 01 02 give 258.
uint32_t get32be(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, which put32be
// then writes as 3F 80 00 00.
uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Reads exactly n bytes; false on end of stream, error or deadline.
bool readExactly(int socket, uint8_t *out, size_t n, int timeoutMs) {
  // TCP may hand over a message in pieces, so `got` tracks how much has arrived. timeoutMs bounds
  // each wait for the next piece, not the read as a whole.
  size_t got = 0;
  while (got < n) {
    pollfd p{socket, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    const ssize_t r = recv(socket, out + got, n - got, 0);
    if (r < 0 && errno == EINTR)
      continue;
    // A closed link also makes poll report the socket ready; recv then returns 0, so end of stream
    // is noticed here.
    if (r <= 0)
      return false;
    got += size_t(r);
  }
  return true;
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever". Part milliseconds are cut
// off: 0.9 ms left gives 0, a poll that returns at once.
int remainingMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace

EditorPeer::~EditorPeer() { stop(); }

void EditorPeer::stop() {
  disconnect();
  if (listener >= 0)
    close(listener);
  listener = -1;
}

bool EditorPeer::listen(uint16_t port, std::string &error) {
  listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int on = 1;
  // Must come before bind, which otherwise refuses the port while connections of an earlier
  // listener linger in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    error = "bind/listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    close(listener);
    listener = -1;
    return false;
  }
  return true;
}

// Asks the kernel for the bound address, so a listen on port 0 shows the port really chosen. Gives
// 0 when not listening.
uint16_t EditorPeer::port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (listener < 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

// A zero timeout makes poll only look. The kernel completes connections by itself within the
// backlog, so a player can be connected before accept is called.
bool EditorPeer::connectionPending() const {
  pollfd p{listener, POLLIN, 0};
  return listener >= 0 && poll(&p, 1, 0) > 0;
}

bool EditorPeer::accept(Clock::duration timeout, std::string &error, Greeting greeting) {
  // Joins the threads of the former link first: assigning to a std::thread that is still joinable
  // would end the program.
  disconnect();
  // One end time covers both the connection and the greeting: of 1000 ms, a player connecting
  // after 300 ms has about 700 ms left to begin its greeting.
  const auto end = Clock::now() + timeout;
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, remainingMs(end)) <= 0) {
    error = "the player did not connect in time";
    return false;
  }
  const int socket = ::accept(listener, nullptr, nullptr);
  if (socket < 0) {
    error = std::string("accept: ") + std::strerror(errno);
    return false;
  }
  if (greeting == Greeting::Silent) {
    peer = socket;
    return true;
  }
  uint8_t hello[19];
  if (!readExactly(socket, hello, sizeof hello, remainingMs(end))) {
    error = "no complete greeting from the player";
    close(socket);
    return false;
  }
  const std::string text(reinterpret_cast<char *>(hello), sizeof hello);
  if (text != "hello, synctracker!") {
    error = "unexpected greeting \"" + text + "\"";
    close(socket);
    return false;
  }
  const char reply[] = "hello, demo!";
  // 7 bytes are "hello, ", 12 the whole reply without its closing NUL.
  const ssize_t replyLength = greeting == Greeting::Half ? 7 : 12;
  if (send(socket, reply, size_t(replyLength), MSG_NOSIGNAL) != replyLength) {
    error = "could not answer the greeting";
    close(socket);
    return false;
  }
  {
    // Emptied before the reader starts, so nothing the player sends on the new link is lost.
    std::lock_guard<std::mutex> guard(lock);
    requests.clear();
    reports.clear();
    badInput.clear();
  }
  peer = socket;
  if (greeting == Greeting::Answer)
    reader = std::thread(&EditorPeer::readLoop, this, socket);
  return true;
}

void EditorPeer::disconnect() {
  // The flooder sends on `peer`, so it ends first. The socket is closed only after both threads
  // are joined; closed earlier, its number could be reused while a thread still used it.
  stopFlood();
  if (peer >= 0)
    shutdown(peer, SHUT_RDWR); // wakes the reader
  if (reader.joinable())
    reader.join();
  if (peer >= 0)
    close(peer);
  peer = -1;
}

void EditorPeer::readLoop(int socket) {
  for (;;) {
    uint8_t code;
    // Waits without a deadline, since the player may be quiet between messages; once a code has
    // come, the rest has to follow.
    if (recv(socket, &code, 1, MSG_WAITALL) != 1)
      return; // the link is gone, or the test is closing it
    // Both known messages carry a four-byte word after the code: the name's length for 2, the row
    // for 3.
    uint8_t word[4];
    if (!readExactly(socket, word, 4, 5000)) {
      std::lock_guard<std::mutex> guard(lock);
      badInput = "message " + std::to_string(code) + " broken off";
      changed.notify_all();
      return;
    }
    if (code == 2) {
      const uint32_t length = get32be(word);
      std::string name(length, '\0');
      if (length > 4096 ||
          !readExactly(socket, reinterpret_cast<uint8_t *>(&name[0]), length, 5000)) {
        std::lock_guard<std::mutex> guard(lock);
        badInput = "track request with a bad name of length " + std::to_string(length);
        changed.notify_all();
        return;
      }
      // Locked only after the name is read, so a slow player does not hold up a test asking for
      // the records.
      std::lock_guard<std::mutex> guard(lock);
      requests.push_back(name);
    } else if (code == 3) {
      std::lock_guard<std::mutex> guard(lock);
      reports.push_back({int32_t(get32be(word)), Clock::now()});
    } else {
      std::lock_guard<std::mutex> guard(lock);
      badInput = "unknown message code " + std::to_string(code);
      changed.notify_all();
      return;
    }
    changed.notify_all();
  }
}

bool EditorPeer::sendAll(const std::vector<uint8_t> &bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    sent += size_t(n);
  }
  return true;
}

bool EditorPeer::sendRaw(const std::vector<uint8_t> &bytes) { return sendAll(bytes); }

void EditorPeer::startFlood(uint32_t track, int32_t rows) {
  stopFlood();
  // Count and flag are set before the thread starts; a flooder that found the flag still false
  // would leave at once.
  floodSent = 0;
  flooding = true;
  flooder = std::thread(&EditorPeer::floodLoop, this, track, rows);
}

uint64_t EditorPeer::stopFlood() {
  flooding = false;
  // Joining first makes the count final.
  if (flooder.joinable())
    flooder.join();
  return floodSent;
}

void EditorPeer::floodLoop(uint32_t track, int32_t rows) {
  // Batches of whole messages; a batch only partly taken is finished before the flag is
  // looked at again, so the player never sees a broken-off edit.
  const int batch = 512;
  uint64_t sequence = 0;
  while (flooding) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < batch; ++i, ++sequence) {
      bytes.push_back(0x00);
      put32be(bytes, track);
      // With 4 rows, edit 5 goes to row 1 with value 5. `rows` must not be 0, as it divides.
      put32be(bytes, uint32_t(int32_t(sequence % uint64_t(rows))));
      put32be(bytes, floatBits(float(sequence)));
      bytes.push_back(0);
    }
    size_t sent = 0;
    // The maximum stands for "no deadline yet"; the two seconds start when the loop first sees the
    // stop flag.
    Clock::time_point giveUp = Clock::time_point::max();
    while (sent < bytes.size()) {
      if (!flooding && giveUp == Clock::time_point::max())
        giveUp = Clock::now() + std::chrono::seconds(2);
      if (Clock::now() > giveUp)
        return; // the player no longer reads: the flood ends broken off
      // Does not block, so a full send buffer cannot keep the loop from seeing the flag; the poll
      // below waits at most 20 ms for room.
      const ssize_t n = send(peer, bytes.data() + sent, bytes.size() - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += size_t(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd p{peer, POLLOUT, 0};
        poll(&p, 1, 20);
        continue;
      }
      return; // the link is gone
    }
    // Counted by whole batches: one that breaks off adds nothing, even if some of its edits went
    // out.
    floodSent += uint64_t(batch);
  }
}

// 14 bytes: code, track, row, value bits and type, the same layout the flood sends.
bool EditorPeer::setKey(uint32_t track, int32_t row, float value, uint8_t type) {
  std::vector<uint8_t> m{0x00};
  put32be(m, track);
  put32be(m, uint32_t(row));
  put32be(m, floatBits(value));
  m.push_back(type);
  return sendAll(m);
}

bool EditorPeer::deleteKey(uint32_t track, int32_t row) {
  std::vector<uint8_t> m{0x01};
  put32be(m, track);
  put32be(m, uint32_t(row));
  return sendAll(m);
}

bool EditorPeer::setRow(int32_t row) {
  std::vector<uint8_t> m{0x03};
  put32be(m, uint32_t(row));
  return sendAll(m);
}

bool EditorPeer::pause(bool paused) { return sendAll({0x04, uint8_t(paused ? 1 : 0)}); }

bool EditorPeer::saveTracks() { return sendAll({0x05}); }

std::vector<std::string> EditorPeer::trackRequests() const {
  // Returns a copy made under the lock, so the caller's list stays still while the reader goes on
  // recording.
  std::lock_guard<std::mutex> guard(lock);
  return requests;
}

std::vector<RowReport> EditorPeer::rowReports() const {
  std::lock_guard<std::mutex> guard(lock);
  return reports;
}

std::string EditorPeer::protocolError() const {
  std::lock_guard<std::mutex> guard(lock);
  return badInput;
}

bool EditorPeer::waitFor(const std::function<bool(const std::vector<std::string> &,
                                                  const std::vector<RowReport> &)> &done,
                         Clock::duration timeout) const {
  std::unique_lock<std::mutex> guard(lock);
  // `done` runs with the lock held, so it must use its arguments: calling trackRequests or
  // rowReports from it would deadlock. It is checked before the first wait and after each wake-up.
  return changed.wait_for(guard, timeout, [&] { return done(requests, reports); });
}

} // namespace editor_test
