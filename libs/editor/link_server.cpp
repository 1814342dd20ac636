// The link server: a non-blocking listening socket and, per player, a receive buffer parsed
// into whole messages and a send queue written as far as the socket takes it. Wire format:
// big-endian integers, float values as their IEEE bits, one code byte per message.
#include "editor/link_server.h"

#include "sync/bytes.h"
#include "sync/link_messages.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace editor {

namespace {

constexpr size_t kKeptDropped = 8;
// Read at most this much from one player per poll, so a flood cannot stall a frame.
constexpr size_t kReadPerPoll = 1 << 20;
// However a player reads, its queue never holds more than this (or 16 times the bound).
constexpr size_t kHardQueueLimit = 64u << 20;

bool setNonBlocking(int fd)
{
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string describeAddress(const sockaddr_storage &a)
{
  char host[INET6_ADDRSTRLEN] = "?";
  unsigned port = 0;
  if (a.ss_family == AF_INET) {
    const auto *in = reinterpret_cast<const sockaddr_in *>(&a);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (a.ss_family == AF_INET6) {
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&a);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  }
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

std::string mebibytes(size_t bytes)
{
  char buf[32];
  snprintf(buf, sizeof buf, "%.3g MiB", static_cast<double>(bytes) / (1 << 20));
  return buf;
}

} // namespace

struct LinkServer::Player {
  int id = 0;
  int fd = -1;
  std::string address;
  bool greeted = false;
  bool reportedRow = false;
  int row = 0;
  std::string in;
  std::string out;
  size_t outHead = 0;
  std::vector<int> tracks;                   // the player's track index -> document track
  std::vector<std::vector<uint32_t>> indexOf; // document track -> the player's indices
  std::chrono::steady_clock::time_point connectedAt = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastProgress = connectedAt;
  bool dead = false;
  std::string reason;
};

LinkServer::LinkServer(Model &model) : model_(model)
{
  listenerId_ = model_.addKeyListener(
      [this](int track, int row, const track_key *key) { keyChanged(track, row, key); });
}

LinkServer::~LinkServer()
{
  model_.removeKeyListener(listenerId_);
  for (auto &p : players_)
    if (p->fd >= 0)
      close(p->fd);
  if (socket_ >= 0)
    close(socket_);
}

bool LinkServer::listen(const std::string &address, uint16_t port, std::string &error)
{
  if (socket_ >= 0) {
    close(socket_);
    socket_ = -1;
    port_ = 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo *found = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    error = "listen on " + address + ":" + service + ": " + gai_strerror(rc);
    return false;
  }
  std::string lastError = "no address";
  for (addrinfo *a = found; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = strerror(errno);
      continue;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kMaxPlayers) != 0 ||
        !setNonBlocking(fd)) {
      lastError = strerror(errno);
      close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    port_ = bound.ss_family == AF_INET6
                ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    socket_ = fd;
    break;
  }
  freeaddrinfo(found);
  if (socket_ < 0) {
    error = "listen on " + address + ":" + service + ": " + lastError;
    return false;
  }
  return true;
}

uint16_t LinkServer::port() const
{
  return port_;
}

bool LinkServer::listening() const
{
  return socket_ >= 0;
}

void LinkServer::poll()
{
  accept();
  const auto now = std::chrono::steady_clock::now();
  for (auto &p : players_) {
    if (!p->dead)
      read(*p);
    if (!p->dead)
      handle(*p);
    if (!p->dead && !p->greeted && now - p->connectedAt > std::chrono::milliseconds(greetingMs_))
      drop(*p, "no greeting in time");
  }
  if (!playing_ && model_.cursor().row != lastSentRow_) {
    lastSentRow_ = model_.cursor().row;
    unsigned char m[5] = {SET_ROW_CMD};
    put32be(m + 1, static_cast<uint32_t>(lastSentRow_));
    broadcast(m, sizeof m);
  }
  for (auto &p : players_)
    if (!p->dead)
      flush(*p);
  // Dropped players leave the list here, never while it is being walked.
  for (size_t i = 0; i < players_.size();) {
    Player &p = *players_[i];
    if (!p.dead) {
      ++i;
      continue;
    }
    dropped_.push_back({p.id, p.address, p.greeted, p.reportedRow, p.row, 0,
                        static_cast<int>(p.tracks.size()), true, p.reason});
    if (dropped_.size() > kKeptDropped)
      dropped_.erase(dropped_.begin());
    players_.erase(players_.begin() + static_cast<long>(i));
  }
}

void LinkServer::accept()
{
  if (socket_ < 0)
    return;
  for (;;) {
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    int fd = ::accept4(socket_, reinterpret_cast<sockaddr *>(&from), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      return; // nothing pending (or a connection that vanished before it was taken)
    auto p = std::make_unique<Player>();
    p->id = nextId_++;
    p->fd = fd;
    p->address = describeAddress(from);
    p->indexOf.resize(model_.document().tracks.size());
    if (connectedPlayers() >= kMaxPlayers) {
      drop(*p, "too many players (at most " + std::to_string(kMaxPlayers) + ")");
      players_.push_back(std::move(p)); // listed as dropped at the end of this poll
      continue;
    }
    int on = 1;
    // Edits are small messages that should reach the player at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    players_.push_back(std::move(p));
  }
}

void LinkServer::read(Player &p)
{
  char buf[64 * 1024];
  size_t total = 0;
  while (total < kReadPerPoll) {
    ssize_t n = recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      p.in.append(buf, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    // Handle what came before the end, so a player's last messages still count.
    handle(p);
    if (!p.dead)
      drop(p, n == 0 ? "closed the connection" : std::string("receive failed: ") + strerror(errno));
    return;
  }
}

void LinkServer::handle(Player &p)
{
  const unsigned char *b = reinterpret_cast<const unsigned char *>(p.in.data());
  size_t size = p.in.size(), at = 0;
  if (!p.greeted) {
    size_t have = std::min(size, PLAYER_GREETING_LEN);
    if (memcmp(b, PLAYER_GREETING, have) != 0) {
      drop(p, "wrong greeting");
      return;
    }
    if (size < PLAYER_GREETING_LEN)
      return;
    at = PLAYER_GREETING_LEN;
    p.greeted = true;
    queue(p, reinterpret_cast<const unsigned char *>(EDITOR_GREETING), EDITOR_GREETING_LEN);
    // A player keeps its own pause across a reconnection, so every joining player is told
    // the editor's transport: playing, or paused at the cursor's row.
    unsigned char m[7] = {PAUSE_CMD, static_cast<unsigned char>(playing_ ? 0 : 1), SET_ROW_CMD};
    put32be(m + 3, static_cast<uint32_t>(model_.cursor().row));
    queue(p, m, playing_ ? 2 : sizeof m);
  }
  while (at < size && !p.dead) {
    const unsigned char *m = b + at;
    size_t left = size - at;
    if (m[0] == GET_TRACK_CMD) {
      if (left < 5)
        break;
      uint32_t n = get32be(m + 1);
      if (n > kMaxTrackNameLength) {
        drop(p, "track name longer than 64 KiB");
        return;
      }
      if (left < 5 + static_cast<size_t>(n))
        break;
      std::string name(reinterpret_cast<const char *>(m + 5), n);
      at += 5 + n;
      int track = model_.trackIndex(name);
      uint32_t index = static_cast<uint32_t>(p.tracks.size());
      p.tracks.push_back(track);
      if (p.indexOf.size() <= static_cast<size_t>(track))
        p.indexOf.resize(static_cast<size_t>(track) + 1);
      p.indexOf[track].push_back(index);
      sendTrack(p, track);
    } else if (m[0] == SET_ROW_CMD) {
      if (left < 5)
        break;
      p.row = static_cast<int32_t>(get32be(m + 1));
      p.reportedRow = true;
      at += 5;
      if (playing_ && following_) {
        model_.goToRow(p.row);
        lastSentRow_ = model_.cursor().row;
      }
      if (playing_ && looping_)
        loopBack(p.row);
    } else {
      char why[48];
      snprintf(why, sizeof why, "unknown message code 0x%02x", m[0]);
      drop(p, why);
      return;
    }
  }
  p.in.erase(0, at);
}

void LinkServer::sendTrack(Player &p, int track)
{
  const Track &t = model_.document().tracks[track];
  uint32_t index = p.tracks.empty() ? 0 : static_cast<uint32_t>(p.tracks.size() - 1);
  std::string bytes(static_cast<size_t>(t.keyCount()) * 14, '\0');
  unsigned char *m = reinterpret_cast<unsigned char *>(&bytes[0]);
  for (int i = 0; i < t.keyCount(); ++i, m += 14) {
    const track_key &k = t.key(i);
    m[0] = SET_KEY_CMD;
    put32be(m + 1, index);
    put32be(m + 5, static_cast<uint32_t>(k.row));
    put32be(m + 9, float_bits(k.value));
    m[13] = static_cast<unsigned char>(k.type);
  }
  queue(p, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

void LinkServer::keyChanged(int track, int row, const track_key *key)
{
  for (auto &pp : players_) {
    Player &p = *pp;
    if (p.dead || static_cast<size_t>(track) >= p.indexOf.size())
      continue;
    for (uint32_t index : p.indexOf[track]) {
      unsigned char m[14];
      put32be(m + 1, index);
      put32be(m + 5, static_cast<uint32_t>(row));
      if (key) {
        m[0] = SET_KEY_CMD;
        put32be(m + 9, float_bits(key->value));
        m[13] = static_cast<unsigned char>(key->type);
        queue(p, m, 14);
      } else {
        m[0] = DEL_KEY_CMD;
        queue(p, m, 9);
      }
    }
  }
}

void LinkServer::queue(Player &p, const unsigned char *bytes, size_t n)
{
  if (p.dead)
    return;
  const size_t hardLimit = std::max(queueLimit_ * 16, kHardQueueLimit);
  if (p.out.size() - p.outHead + n > hardLimit) {
    drop(p, "stopped reading (send queue over " + mebibytes(hardLimit) + ")");
    return;
  }
  p.out.append(reinterpret_cast<const char *>(bytes), n);
}

void LinkServer::broadcast(const unsigned char *bytes, size_t n)
{
  for (auto &p : players_)
    if (p->greeted)
      queue(*p, bytes, n);
}

void LinkServer::flush(Player &p)
{
  while (p.outHead < p.out.size()) {
    ssize_t n = send(p.fd, p.out.data() + p.outHead, p.out.size() - p.outHead,
                     MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      p.outHead += static_cast<size_t>(n);
      p.lastProgress = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    drop(p, std::string("send failed: ") + strerror(errno));
    return;
  }
  // Drop the sent front once it is the larger part, so the queue does not creep.
  if (p.outHead == p.out.size()) {
    p.out.clear();
    p.outHead = 0;
    p.lastProgress = std::chrono::steady_clock::now();
    return;
  }
  if (p.out.size() - p.outHead > queueLimit_ &&
      std::chrono::steady_clock::now() - p.lastProgress > std::chrono::milliseconds(stallMs_)) {
    drop(p, "stopped reading (send queue over " + mebibytes(queueLimit_) + ")");
    return;
  }
  if (p.outHead > p.out.size() / 2) {
    p.out.erase(0, p.outHead);
    p.outHead = 0;
  }
}

void LinkServer::drop(Player &p, const std::string &reason)
{
  if (p.dead)
    return;
  p.dead = true;
  p.reason = reason;
  if (p.fd >= 0)
    close(p.fd);
  p.fd = -1;
  p.out.clear();
  p.outHead = 0;
}

void LinkServer::setPlaying(bool playing)
{
  playing_ = playing;
  unsigned char m[2] = {PAUSE_CMD, static_cast<unsigned char>(playing ? 0 : 1)};
  broadcast(m, sizeof m);
  if (!playing)
    lastSentRow_ = model_.cursor().row; // a paused player stays where it is
}

void LinkServer::setLoop(int first, int last)
{
  looping_ = first <= last;
  loopFirst_ = first;
  loopLast_ = last;
  loopJumpSent_ = false;
}

void LinkServer::loopBack(int reported)
{
  if (reported >= loopFirst_ && reported <= loopLast_) {
    loopJumpSent_ = false;
    return;
  }
  if (reported <= loopLast_ || loopJumpSent_)
    return; // before the loop (the players get there), or already sent back
  loopJumpSent_ = true;
  unsigned char m[5] = {SET_ROW_CMD};
  put32be(m + 1, static_cast<uint32_t>(loopFirst_));
  broadcast(m, sizeof m);
}

void LinkServer::saveTracks()
{
  unsigned char m[1] = {SAVE_TRACKS_CMD};
  broadcast(m, sizeof m);
}

std::vector<PlayerStatus> LinkServer::players() const
{
  std::vector<PlayerStatus> out;
  for (const auto &p : players_)
    if (!p->dead)
      out.push_back({p->id, p->address, p->greeted, p->reportedRow, p->row,
                     p->out.size() - p->outHead, static_cast<int>(p->tracks.size()), false, ""});
  for (auto it = dropped_.rbegin(); it != dropped_.rend(); ++it)
    out.push_back(*it);
  return out;
}

int LinkServer::connectedPlayers() const
{
  int n = 0;
  for (const auto &p : players_)
    n += !p->dead;
  return n;
}

} // namespace editor
