// The scripted editor of editor_peer.h. One thread owns the sockets: it waits in poll() on
// the listener, the link and a wake-up pipe, and does every accept, read and send without
// blocking, so a client that stops reading never stalls it. The test's calls only change
// the shared state under the lock and wake it.
#include "editor_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

namespace {

const char clientGreeting[] = "hello, synctracker!";
const size_t clientGreetingSize = sizeof clientGreeting - 1;
// A track name longer than this is taken for garbage rather than waited for.
const uint32_t longestName = 4096;

} // namespace

Bytes setKeyMessage(uint32_t track, int32_t row, float value, uint8_t type) {
  Bytes m{0x00};
  put32be(m, track);
  put32be(m, uint32_t(row));
  put32be(m, floatBits(value));
  m.push_back(type);
  return m;
}

Bytes deleteKeyMessage(uint32_t track, int32_t row) {
  Bytes m{0x01};
  put32be(m, track);
  put32be(m, uint32_t(row));
  return m;
}

Bytes setRowMessage(int32_t row) {
  Bytes m{0x03};
  put32be(m, uint32_t(row));
  return m;
}

Bytes pauseMessage(uint8_t flag) { return {0x04, flag}; }

Bytes saveMessage() { return {0x05}; }

Bytes trackRequestMessage(const std::string &name) {
  Bytes m{0x02};
  put32be(m, uint32_t(name.size()));
  m.insert(m.end(), name.begin(), name.end());
  return m;
}

EditorPeer::EditorPeer(uint16_t port, GreetingScript greeting) : greetingScript(greeting) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
    problem = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  wakeRead = pipeEnds[0];
  wakeWrite = pipeEnds[1];
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    problem = std::string("socket: ") + std::strerror(errno);
    return;
  }
  // A fixed port must be free again at once for the next test.
  const int on = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(socket, 16) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    problem = "listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    close(socket);
    return;
  }
  boundPort = ntohs(address.sin_port);
  listener = socket;
  worker = std::thread(&EditorPeer::serve, this);
}

EditorPeer::~EditorPeer() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  wake();
  if (worker.joinable())
    worker.join();
  if (link >= 0)
    close(link);
  if (listener >= 0)
    close(listener);
  if (wakeRead >= 0)
    close(wakeRead);
  if (wakeWrite >= 0)
    close(wakeWrite);
}

void EditorPeer::wake() {
  if (wakeWrite >= 0) {
    const char byte = 1;
    (void)!write(wakeWrite, &byte, 1); // a full pipe is awake already
  }
}

void EditorPeer::serve() {
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping) {
    pollfd fds[3] = {{wakeRead, POLLIN, 0}, {listener, POLLIN, 0}, {link, POLLIN, 0}};
    int timeout = -1;
    if (link >= 0 && !outgoing.empty()) {
      const auto now = Clock::now();
      if (outgoing.front().notBefore <= now) {
        fds[2].events |= POLLOUT;
      } else {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            outgoing.front().notBefore - now);
        timeout = int(wait.count()) + 1;
      }
    }
    // A closed client stays readable (end of stream) for ever: only a due send polls it.
    if (clientClosed && !(fds[2].events & POLLOUT))
      fds[2].fd = -1;
    else if (clientClosed)
      fds[2].events = POLLOUT;
    guard.unlock();
    const int ready = poll(fds, 3, timeout);
    guard.lock();
    if (ready < 0 && errno != EINTR)
      break;
    char drain[64];
    while (read(wakeRead, drain, sizeof drain) > 0) {
    }
    if (listener >= 0 && fds[1].fd == listener && (fds[1].revents & POLLIN))
      acceptOne();
    if (link >= 0 && !clientClosed && fds[2].fd == link &&
        (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
      readSome();
    flush();
    changed.notify_all();
  }
}

void EditorPeer::acceptOne() {
  const int socket = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (socket < 0)
    return;
  ++accepted;
  if (greetingScript.mode == GreetingScript::DropAtOnce) {
    close(socket);
    return;
  }
  // Pieces of a split message must leave at once, not when the client acknowledges.
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  closeLink(false); // an editor serves one client: a new one replaces the old
  link = socket;
  clientClosed = answered = false;
  stream.clear();
  handedOut = parsedUpTo = 0;
  requests.clear();
  reports.clear();
  badInput.clear();
}

void EditorPeer::readSome() {
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = recv(link, buffer, sizeof buffer, 0);
    if (n > 0) {
      const bool greeted = stream.size() >= clientGreetingSize;
      stream.insert(stream.end(), buffer, buffer + n);
      if (!greeted && stream.size() >= clientGreetingSize) {
        handedOut = parsedUpTo = clientGreetingSize;
        if (std::memcmp(stream.data(), clientGreeting, clientGreetingSize) != 0) {
          badInput = "unexpected greeting \"" + greetingText() + "\"";
          closeLink(false);
          return;
        }
        if (greetingScript.mode == GreetingScript::Answer) {
          const uint64_t sequence = queue(bytesOf(greetingScript.reply),
                                          Clock::now() + greetingScript.delay,
                                          greetingScript.closeAfterReply);
          for (Piece &piece : outgoing)
            piece.reply = piece.reply || piece.sequence == sequence;
        }
      }
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    clientClosed = true; // end of stream, or a reset
    break;
  }
  parse();
}

void EditorPeer::parse() {
  while (badInput.empty() && parsedUpTo < stream.size()) {
    const uint8_t *at = stream.data() + parsedUpTo;
    const size_t available = stream.size() - parsedUpTo;
    const uint8_t code = at[0];
    if (code != 2 && code != 3) {
      badInput = "unknown message code " + std::to_string(code);
      return;
    }
    if (available < 5)
      return;
    const uint32_t word = get32be(at + 1);
    if (code == 3) {
      reports.push_back({int32_t(word), Clock::now()});
      parsedUpTo += 5;
      continue;
    }
    if (word > longestName) {
      badInput = "track request with a name of length " + std::to_string(word);
      return;
    }
    if (available < 5 + size_t(word))
      return;
    const std::string name(reinterpret_cast<const char *>(at + 5), word);
    parsedUpTo += 5 + size_t(word);
    const uint32_t index = uint32_t(requests.size());
    requests.push_back(name);
    const auto keys = scripted.find(name);
    if (keys == scripted.end())
      continue;
    Bytes answer;
    for (const TrackKey &key : keys->second)
      answer = answer + setKeyMessage(index, key.row, key.value, key.type);
    queue(answer, Clock::now());
  }
}

void EditorPeer::flush() {
  while (!outgoing.empty()) {
    Piece &piece = outgoing.front();
    if (link < 0) {
      failedSequence = piece.sequence;
      doneSequence = piece.sequence;
      outgoing.pop_front();
      sentOfFront = 0;
      continue;
    }
    if (piece.notBefore > Clock::now())
      return;
    while (sentOfFront < piece.bytes.size()) {
      const ssize_t n = ::send(link, piece.bytes.data() + sentOfFront,
                               piece.bytes.size() - sentOfFront, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return; // the client reads too slowly: poll for room
      if (n <= 0) {
        failedSequence = piece.sequence;
        break;
      }
      sentOfFront += size_t(n);
    }
    const Piece done = std::move(piece);
    outgoing.pop_front();
    sentOfFront = 0;
    doneSequence = done.sequence;
    if (done.reply && failedSequence != done.sequence)
      answered = true;
    if (done.close)
      closeLink(done.reset);
  }
}

void EditorPeer::closeLink(bool reset) {
  if (link < 0)
    return;
  if (reset) {
    const linger abortive = {1, 0};
    setsockopt(link, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  }
  close(link);
  link = -1;
  answered = false;
}

uint64_t EditorPeer::queue(Bytes bytes, Clock::time_point notBefore, bool close, bool reset) {
  Piece piece;
  piece.bytes = std::move(bytes);
  piece.notBefore = notBefore;
  piece.sequence = ++queuedSequence;
  piece.close = close;
  piece.reset = reset;
  outgoing.push_back(std::move(piece));
  return queuedSequence;
}

bool EditorPeer::waitSequence(uint64_t sequence, Clock::duration timeout) {
  wake();
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, timeout, [&] { return doneSequence >= sequence; }) &&
         failedSequence < sequence;
}

void EditorPeer::setGreeting(GreetingScript greeting) {
  std::lock_guard<std::mutex> guard(lock);
  greetingScript = std::move(greeting);
}

void EditorPeer::script(const std::string &track, std::vector<TrackKey> keys) {
  std::lock_guard<std::mutex> guard(lock);
  scripted[track] = std::move(keys);
}

int EditorPeer::connections() const {
  std::lock_guard<std::mutex> guard(lock);
  return accepted;
}

bool EditorPeer::linked() const {
  std::lock_guard<std::mutex> guard(lock);
  return link >= 0 && answered && !clientClosed;
}

bool EditorPeer::waitLinked(Clock::duration timeout) const {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, timeout, [&] { return link >= 0 && answered && !clientClosed; });
}

std::string EditorPeer::greeting() const {
  std::lock_guard<std::mutex> guard(lock);
  return greetingText();
}

std::string EditorPeer::greetingText() const {
  if (stream.size() < clientGreetingSize)
    return "";
  return std::string(stream.begin(), stream.begin() + clientGreetingSize);
}

std::vector<std::string> EditorPeer::trackRequests() const {
  std::lock_guard<std::mutex> guard(lock);
  return requests;
}

std::vector<RowReport> EditorPeer::rowReports() const {
  std::lock_guard<std::mutex> guard(lock);
  return reports;
}

std::vector<int32_t> EditorPeer::rows() const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<int32_t> result;
  for (const RowReport &report : reports)
    result.push_back(report.row);
  return result;
}

std::string EditorPeer::protocolError() const {
  std::lock_guard<std::mutex> guard(lock);
  return badInput;
}

bool EditorPeer::waitFor(const std::function<bool(const std::vector<std::string> &,
                                                  const std::vector<RowReport> &)> &done,
                         Clock::duration timeout) const {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, timeout, [&] { return done(requests, reports); });
}

Bytes EditorPeer::receive(size_t n, Clock::duration timeout) {
  std::unique_lock<std::mutex> guard(lock);
  changed.wait_for(guard, timeout, [&] {
    return clientClosed || link < 0 || stream.size() >= handedOut + n;
  });
  const size_t available = stream.size() > handedOut ? stream.size() - handedOut : 0;
  const size_t take = available < n ? available : n;
  Bytes got(stream.begin() + handedOut, stream.begin() + handedOut + take);
  handedOut += take;
  return got;
}

Bytes EditorPeer::receiveAll(Clock::duration quiet) {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    const size_t before = stream.size();
    if (!changed.wait_for(guard, quiet, [&] { return stream.size() != before; }))
      break;
  }
  const size_t from = handedOut < stream.size() ? handedOut : stream.size();
  Bytes got(stream.begin() + from, stream.end());
  handedOut = stream.size();
  return got;
}

bool EditorPeer::seesClose(Clock::duration timeout) const {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, timeout, [&] { return clientClosed; });
}

bool EditorPeer::send(const Bytes &bytes) {
  uint64_t sequence;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (link < 0)
      return false;
    // Straight from the caller's thread when nothing waits before it: a test that drives
    // both sides from one thread then never waits for this peer's thread to be scheduled.
    size_t sent = 0;
    while (outgoing.empty() && sent < bytes.size()) {
      const ssize_t n = ::send(link, bytes.data() + sent, bytes.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        break;
      if (n <= 0)
        return false;
      sent += size_t(n);
    }
    if (outgoing.empty() && sent == bytes.size())
      return true;
    sequence = queue(Bytes(bytes.begin() + sent, bytes.end()), Clock::now());
  }
  return waitSequence(sequence, std::chrono::seconds(10));
}

void EditorPeer::sendInPieces(const Bytes &bytes, const std::vector<size_t> &cuts,
                              Clock::duration pause) {
  {
    std::lock_guard<std::mutex> guard(lock);
    auto at = Clock::now();
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (size_t end : ends) {
      if (end <= from || end > bytes.size())
        continue;
      queue(Bytes(bytes.begin() + from, bytes.begin() + end), at);
      from = end;
      at += pause;
    }
  }
  wake();
}

void EditorPeer::flood(const Bytes &message, size_t copies) {
  Bytes all;
  all.reserve(message.size() * copies);
  for (size_t i = 0; i < copies; ++i)
    all.insert(all.end(), message.begin(), message.end());
  {
    std::lock_guard<std::mutex> guard(lock);
    queue(std::move(all), Clock::now());
  }
  wake();
}

bool EditorPeer::waitSent(Clock::duration timeout) {
  uint64_t sequence;
  {
    std::lock_guard<std::mutex> guard(lock);
    sequence = queuedSequence;
  }
  wake();
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, timeout, [&] { return doneSequence >= sequence; });
}

bool EditorPeer::setKey(uint32_t track, int32_t row, float value, uint8_t type) {
  return send(setKeyMessage(track, row, value, type));
}

bool EditorPeer::deleteKey(uint32_t track, int32_t row) {
  return send(deleteKeyMessage(track, row));
}

bool EditorPeer::setRow(int32_t row) { return send(setRowMessage(row)); }

bool EditorPeer::pause(bool paused) { return send(pauseMessage(paused ? 1 : 0)); }

bool EditorPeer::saveTracks() { return send(saveMessage()); }

void EditorPeer::disconnect(bool reset) {
  uint64_t sequence;
  {
    std::lock_guard<std::mutex> guard(lock);
    sequence = queue({}, Clock::now(), true, reset);
  }
  waitSequence(sequence, std::chrono::seconds(10));
  // Without a link the close was dropped with the queue; nothing is left to close.
}

void EditorPeer::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    closeLink(false);
    if (listener >= 0)
      close(listener);
    listener = -1;
    outgoing.clear();
    sentOfFront = 0;
    doneSequence = failedSequence = queuedSequence;
  }
  wake();
}

RefusingPort::RefusingPort() {
  holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (holder < 0 || bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    release();
    return;
  }
  number = ntohs(address.sin_port);
}

void RefusingPort::release() {
  if (holder >= 0)
    close(holder);
  holder = -1;
}

} // namespace test_support
