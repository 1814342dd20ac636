// The link server: a non-blocking listening socket and, per player, a receive buffer parsed
// into whole messages and a send queue written as far as the socket takes it. Wire format:
// big-endian integers, float values as their IEEE bits, one code byte per message.
#include "editor/link_server.h"

#include "sync/bytes.h"
#include "sync/link_messages.h"

#include "platform/socket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace editor {

namespace {

constexpr size_t kKeptDropped = 8;
// Read at most this much from one player per poll, so a flood cannot stall a frame.
constexpr size_t kReadPerPoll = 1 << 20;
// Write at most this much to one player per poll, so a fast reader of a huge track leaves
// the frame to the others.
constexpr size_t kWritePerPoll = 256u << 10;
// A requested track's keys are taken from the model when the queue is below this.
constexpr size_t kStreamChunk = 64u << 10;
// However a player reads, its queue of edits never holds more than this (or 16 times the
// bound).
constexpr size_t kHardQueueLimit = 64u << 20;
// New connections taken per poll; the rest wait in the listen backlog for the next frame.
constexpr int kAcceptPerPoll = 64;
constexpr size_t kKeyMessage = 14;

// Keepalive probes after 10 s of silence, every 5 s, 3 unanswered ones end the connection;
// unacknowledged data ends it after 25 s. A vanished peer is noticed within 30 s.
void keepAlive(platform::Socket socket)
{
  platform::keepAlive(socket, 10, 5, 3, 25000);
}

void putKey(unsigned char *m, uint32_t index, const track_key &k)
{
  m[0] = SET_KEY_CMD;
  put32be(m + 1, index);
  put32be(m + 5, static_cast<uint32_t>(k.row));
  put32be(m + 9, float_bits(k.value));
  m[13] = static_cast<unsigned char>(k.type);
}

std::string mebibytes(size_t bytes)
{
  char buf[32];
  snprintf(buf, sizeof buf, "%.3g MiB", static_cast<double>(bytes) / (1 << 20));
  return buf;
}

} // namespace

namespace {

// One requested track still being sent: keys from nextRow on go out as the socket drains.
struct Stream {
  uint32_t index;    // the player's track index
  int track;         // document track
  long long nextRow; // keys before this row were queued
};

// The stream of a player's index, or where it would stand (streams ascend by index).
std::deque<Stream>::iterator streamOf(std::deque<Stream> &streams, uint32_t index)
{
  return std::lower_bound(streams.begin(), streams.end(), index,
                          [](const Stream &a, uint32_t i) { return a.index < i; });
}

} // namespace

struct LinkServer::Player {
  int id = 0;
  platform::Socket fd = platform::NO_SOCKET;
  std::string address;
  bool greeted = false;
  bool reportedRow = false;
  bool readClosed = false; // the peer closed its sending side: answer, then let go
  int row = 0;
  int newTracks = 0;       // tracks this connection added to the document
  std::string in;
  std::string out;
  size_t outHead = 0;
  std::vector<int> tracks;                                 // the player's index -> track, -1: none
  std::vector<std::string> names;                          // the player's index -> its name
  std::unordered_map<int, std::vector<uint32_t>> indexOf;  // track -> the player's indices
  std::deque<Stream> streams;                              // ascending by index
  std::chrono::steady_clock::time_point connectedAt = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastProgress = connectedAt;
  bool dead = false;
  std::string reason;

  size_t unsent() const { return out.size() - outHead; }
};

LinkServer::LinkServer(Model &model) : model_(model)
{
  listenerId_ = model_.addKeyListener(
      [this](int track, int row, const track_key *key) { keyChanged(track, row, key); });
  trackListenerId_ = model_.addTrackListener([this](const TrackEvent &e) { tracksChanged(e); });
}

LinkServer::~LinkServer()
{
  model_.removeKeyListener(listenerId_);
  model_.removeTrackListener(trackListenerId_);
  for (auto &p : players_)
    if (p->fd != platform::NO_SOCKET)
      platform::closeSocket(p->fd);
  if (socket_ != platform::NO_SOCKET)
    platform::closeSocket(socket_);
}

bool LinkServer::listen(const std::string &address, uint16_t port, std::string &error)
{
  if (socket_ != platform::NO_SOCKET) {
    platform::closeSocket(socket_);
    socket_ = platform::NO_SOCKET;
    port_ = 0;
  }
  std::vector<platform::Address> found;
  std::string service = std::to_string(port);
  std::string lastError;
  if (!platform::resolve(address, port, platform::PASSIVE, found, lastError)) {
    error = "listen on " + address + ":" + service + ": " + lastError;
    return false;
  }
  for (const platform::Address &a : found) {
    const platform::Socket listener = platform::listenOn(a, 128, lastError);
    if (listener == platform::NO_SOCKET)
      continue;
    port_ = platform::boundPort(listener);
    socket_ = listener;
    break;
  }
  if (socket_ == platform::NO_SOCKET) {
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
  return socket_ != platform::NO_SOCKET;
}

void LinkServer::poll()
{
  accept();
  const auto now = std::chrono::steady_clock::now();
  for (auto &p : players_) {
    if (!p->dead && !p->readClosed)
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
    // A paused player reports nothing: it is where it was sent.
    for (auto &p : players_)
      if (p->greeted && !p->dead) {
        p->row = lastSentRow_;
        p->reportedRow = true;
      }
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
    departedNewTracks_ += p.newTracks;
    if (dropped_.size() > kKeptDropped)
      dropped_.erase(dropped_.begin());
    players_.erase(players_.begin() + static_cast<long>(i));
  }
  forgetLeftovers();
}

void LinkServer::forgetLeftovers()
{
  // Junk names from clients that left would otherwise pile up across reconnections; a few
  // empty columns of a player that went away are kept (it may come back).
  // Looked at only once departed clients may have left that many behind.
  if (departedNewTracks_ < kMaxLeftoverTracks)
    return;
  departedNewTracks_ = 0;
  const std::vector<bool> leftover = leftoverTracks();
  if (std::count(leftover.begin(), leftover.end(), true) < kMaxLeftoverTracks)
    return;
  const std::vector<int> remap = model_.removeEmptyTracks(leftover);
  std::vector<bool> introduced;
  for (size_t i = 0; i < remap.size(); ++i)
    if (remap[i] >= 0)
      introduced.push_back(i < introduced_.size() && introduced_[i]);
  introduced_ = std::move(introduced);
  for (auto &p : players_) {
    for (int &t : p->tracks)
      t = t >= 0 ? remap[static_cast<size_t>(t)] : -1;
    for (Stream &s : p->streams)
      s.track = remap[static_cast<size_t>(s.track)];
    std::unordered_map<int, std::vector<uint32_t>> indexOf;
    for (auto &entry : p->indexOf)
      indexOf[remap[static_cast<size_t>(entry.first)]] = std::move(entry.second);
    p->indexOf = std::move(indexOf);
  }
}

void LinkServer::accept()
{
  if (socket_ == platform::NO_SOCKET)
    return;
  int waiting = 0;
  for (const auto &p : players_)
    waiting += !p->dead && !p->greeted;
  bool caughtUp = false;
  for (int taken = 0; taken < kAcceptPerPoll; ++taken) {
    platform::Address from;
    const platform::Socket fd = platform::acceptOne(socket_, from);
    if (fd == platform::NO_SOCKET)
      return; // nothing pending (or a connection that vanished before it was taken)
    auto p = std::make_unique<Player>();
    p->id = nextId_++;
    p->fd = fd;
    p->address = platform::describe(from);
    // Edits are small messages that should reach the player at once.
    platform::sendAtOnce(fd);
    keepAlive(fd);
    // Connections that have not greeted have places of their own; when all are taken the
    // oldest makes way, so silent connections never keep a player out.
    if (waiting >= kMaxGreeting && !caughtUp) {
      // Greetings that have arrived count first: only a connection still silent gives way.
      caughtUp = true;
      for (auto &old : players_)
        if (!old->dead && !old->greeted) {
          read(*old);
          if (!old->dead)
            handle(*old);
        }
      waiting = 0;
      for (const auto &old : players_)
        waiting += !old->dead && !old->greeted;
    }
    if (waiting >= kMaxGreeting) {
      for (auto &old : players_)
        if (!old->dead && !old->greeted) {
          drop(*old, "no greeting in time (its place went to a newer connection)");
          --waiting;
          break;
        }
    }
    ++waiting;
    players_.push_back(std::move(p));
  }
}

void LinkServer::read(Player &p)
{
  char buf[64 * 1024];
  size_t total = 0;
  while (total < kReadPerPoll) {
    const long n = platform::receiveSome(p.fd, buf, sizeof buf);
    if (n > 0) {
      p.in.append(buf, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
      continue;
    }
    if (n == platform::WOULD_BLOCK)
      return;
    if (n == 0) {
      // A half-close: what it asked for before is still answered (flush lets it go once
      // everything is sent).
      p.readClosed = true;
      handle(p);
      if (!p.dead && !p.greeted)
        drop(p, "closed the connection");
      return;
    }
    // Handle what came before the fault, so a player's last messages still count.
    const std::string why = "receive failed: " + platform::lastError();
    handle(p);
    drop(p, why);
    return;
  }
}

bool LinkServer::greet(Player &p)
{
  int players = 0;
  for (const auto &other : players_)
    players += !other->dead && other->greeted;
  if (players >= kMaxPlayers) {
    drop(p, "too many players (at most " + std::to_string(kMaxPlayers) + ")");
    return false;
  }
  p.greeted = true;
  queue(p, reinterpret_cast<const unsigned char *>(EDITOR_GREETING), EDITOR_GREETING_LEN);
  // A player keeps its own pause across a reconnection, so every joining player is told
  // the editor's transport: playing, or paused at the cursor's row.
  unsigned char m[7] = {PAUSE_CMD, static_cast<unsigned char>(playing_ ? 0 : 1), SET_ROW_CMD};
  put32be(m + 3, static_cast<uint32_t>(model_.cursor().row));
  queue(p, m, playing_ ? 2 : sizeof m);
  if (!playing_) {
    p.row = model_.cursor().row;
    p.reportedRow = true;
  }
  return !p.dead;
}

bool LinkServer::request(Player &p, const std::string &name)
{
  std::string why;
  if (!checkTrackName(name, why)) {
    drop(p, "track name refused: it " + why);
    return false;
  }
  if (static_cast<int>(p.tracks.size()) >= kMaxRequests) {
    drop(p, "asked for more than " + std::to_string(kMaxRequests) + " tracks");
    return false;
  }
  int track = model_.document().findTrack(name);
  if (track < 0) {
    if (p.newTracks >= kMaxNewTracks) {
      drop(p, "asked for more than " + std::to_string(kMaxNewTracks) + " new tracks");
      return false;
    }
    if (model_.document().tracks.size() >= static_cast<size_t>(kMaxTracks)) {
      drop(p, "the project is full (" + std::to_string(kMaxTracks) + " tracks)");
      return false;
    }
    track = model_.trackIndex(name);
    ++p.newTracks;
    if (introduced_.size() <= static_cast<size_t>(track))
      introduced_.resize(static_cast<size_t>(track) + 1);
    introduced_[static_cast<size_t>(track)] = true;
  }
  const uint32_t index = static_cast<uint32_t>(p.tracks.size());
  p.tracks.push_back(track);
  p.names.push_back(name);
  p.indexOf[track].push_back(index);
  if (!model_.document().tracks[static_cast<size_t>(track)].muted())
    p.streams.push_back({index, track, LLONG_MIN});
  return true;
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
    if (!greet(p))
      return;
  }
  while (at < size && !p.dead) {
    const unsigned char *m = b + at;
    size_t left = size - at;
    if (m[0] == GET_TRACK_CMD) {
      if (left < 5)
        break;
      uint32_t n = get32be(m + 1);
      if (n > kMaxTrackNameLength) {
        drop(p, "track name longer than " + std::to_string(kMaxTrackNameLength) + " bytes");
        return;
      }
      if (left < 5 + static_cast<size_t>(n))
        break;
      std::string name(reinterpret_cast<const char *>(m + 5), n);
      at += 5 + n;
      if (!request(p, name))
        return;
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

void LinkServer::fill(Player &p)
{
  const Document &doc = model_.document();
  while (!p.streams.empty() && p.unsent() < kStreamChunk) {
    Stream &s = p.streams.front();
    const Track &t = doc.tracks[static_cast<size_t>(s.track)];
    int i = s.nextRow > INT_MAX ? t.keyCount()
                                : t.lowerBound(static_cast<int>(std::max<long long>(s.nextRow, INT_MIN)));
    const size_t room = (kStreamChunk - p.unsent()) / kKeyMessage + 1;
    const size_t n = std::min(static_cast<size_t>(t.keyCount() - i), room);
    if (n > 0) {
      const size_t at = p.out.size();
      p.out.resize(at + n * kKeyMessage);
      queuedTotal_ += n * kKeyMessage;
      unsigned char *m = reinterpret_cast<unsigned char *>(&p.out[at]);
      for (size_t k = 0; k < n; ++k, m += kKeyMessage)
        putKey(m, s.index, t.key(i + static_cast<int>(k)));
      i += static_cast<int>(n);
      s.nextRow = static_cast<long long>(t.key(i - 1).row) + 1;
    }
    if (i >= t.keyCount())
      p.streams.pop_front();
  }
}

void LinkServer::keyChanged(int track, int row, const track_key *key)
{
  if (model_.document().tracks[static_cast<size_t>(track)].muted())
    return; // sent when it is unmuted
  for (auto &pp : players_) {
    Player &p = *pp;
    if (p.dead)
      continue;
    auto found = p.indexOf.find(track);
    if (found == p.indexOf.end())
      continue;
    for (uint32_t index : found->second) {
      // A track still being streamed sends this row's key as it is when it gets there.
      auto s = streamOf(p.streams, index);
      if (s != p.streams.end() && s->index == index && row >= s->nextRow)
        continue;
      unsigned char m[kKeyMessage];
      if (key) {
        putKey(m, index, *key);
        queue(p, m, kKeyMessage);
      } else {
        m[0] = DEL_KEY_CMD;
        put32be(m + 1, index);
        put32be(m + 5, static_cast<uint32_t>(row));
        queue(p, m, 9);
      }
    }
  }
}

void LinkServer::unsend(Player &p, uint32_t index, const Track &track)
{
  long long sentBelow = LLONG_MAX;
  auto s = streamOf(p.streams, index);
  if (s != p.streams.end() && s->index == index) {
    sentBelow = s->nextRow; // the rest never went out
    p.streams.erase(s);
  }
  unsigned char m[9] = {DEL_KEY_CMD};
  put32be(m + 1, index);
  for (int k = 0; k < track.keyCount() && track.key(k).row < sentBelow && !p.dead; ++k) {
    put32be(m + 5, static_cast<uint32_t>(track.key(k).row));
    queue(p, m, sizeof m);
  }
}

void LinkServer::resend(Player &p, uint32_t index, int track)
{
  auto s = streamOf(p.streams, index);
  if (s != p.streams.end() && s->index == index)
    *s = {index, track, LLONG_MIN};
  else
    p.streams.insert(s, {index, track, LLONG_MIN});
}

void LinkServer::tracksChanged(const TrackEvent &e)
{
  if (e.change == TrackEvent::Replaced) {
    // A new document: every name a player asks for gets its track again (a new, empty one
    // where the document has none, as a request would make), with its keys.
    introduced_.assign(model_.document().tracks.size(), false);
    for (auto &pp : players_)
      for (const std::string &name : pp->names)
        if (!pp->dead && model_.document().findTrack(name) < 0 &&
            model_.document().tracks.size() < static_cast<size_t>(kMaxTracks)) {
          const int track = model_.trackIndex(name);
          introduced_.resize(model_.document().tracks.size(), false);
          introduced_[static_cast<size_t>(track)] = true;
        }
    rebind();
    return;
  }
  const Document &doc = model_.document();
  const size_t at = static_cast<size_t>(e.track);
  if (e.kind != TrackEvent::Moved) {
    // Muted: what its players were sent is taken back; unmuted: sent again. Leaving: its
    // players let go of it, and what they were sent of it is taken back.
    const Track &track = doc.tracks[at];
    const bool leaving = e.kind == TrackEvent::Leaving;
    for (auto &pp : players_) {
      auto found = pp->indexOf.find(e.track);
      if (pp->dead || found == pp->indexOf.end())
        continue;
      for (uint32_t index : found->second) {
        if (!leaving && !track.muted())
          resend(*pp, index, e.track);
        else if (!leaving || !track.muted())
          unsend(*pp, index, track);
        if (leaving)
          pp->tracks[index] = -1;
      }
      if (leaving)
        pp->indexOf.erase(found);
    }
    return;
  }
  if (e.change == TrackEvent::Added && at <= introduced_.size())
    introduced_.insert(introduced_.begin() + static_cast<long>(at), false);
  else if (e.change == TrackEvent::Removed && at < introduced_.size())
    introduced_.erase(introduced_.begin() + static_cast<long>(at));
  else if (e.change == TrackEvent::Renamed && at < introduced_.size())
    introduced_[at] = false; // the author named it
  rebind();
}

void LinkServer::rebind()
{
  // Each of a player's indices follows its name: a name that has a track again (added, or
  // renamed to) gets its keys.
  const Document &doc = model_.document();
  for (auto &pp : players_) {
    Player &p = *pp;
    if (p.dead)
      continue;
    p.indexOf.clear();
    for (size_t index = 0; index < p.tracks.size(); ++index) {
      const int was = p.tracks[index];
      const int t = doc.findTrack(p.names[index]);
      p.tracks[index] = t;
      if (t < 0)
        continue;
      p.indexOf[t].push_back(static_cast<uint32_t>(index));
      if (was < 0 && !doc.tracks[static_cast<size_t>(t)].muted())
        resend(p, static_cast<uint32_t>(index), t);
    }
    for (Stream &s : p.streams)
      s.track = p.tracks[s.index];
    p.streams.erase(std::remove_if(p.streams.begin(), p.streams.end(),
                                   [](const Stream &s) { return s.track < 0; }),
                    p.streams.end());
  }
}

void LinkServer::queue(Player &p, const unsigned char *bytes, size_t n)
{
  if (p.dead)
    return;
  const size_t hardLimit = std::max(queueLimit_ * 16, kHardQueueLimit);
  if (p.unsent() + n > hardLimit) {
    drop(p, "stopped reading (send queue over " + mebibytes(hardLimit) + ")");
    return;
  }
  if (queuedTotal_ + n > kTotalQueueLimit) {
    drop(p, "the players' send queues are over " + mebibytes(kTotalQueueLimit));
    return;
  }
  p.out.append(reinterpret_cast<const char *>(bytes), n);
  queuedTotal_ += n;
}

void LinkServer::broadcast(const unsigned char *bytes, size_t n)
{
  for (auto &p : players_)
    if (p->greeted)
      queue(*p, bytes, n);
}

void LinkServer::flush(Player &p)
{
  const auto now = std::chrono::steady_clock::now();
  size_t budget = kWritePerPoll;
  for (;;) {
    fill(p);
    if (p.unsent() == 0 || budget == 0)
      break;
    const long n =
        platform::sendSome(p.fd, p.out.data() + p.outHead, std::min(p.unsent(), budget));
    if (n > 0) {
      p.outHead += static_cast<size_t>(n);
      queuedTotal_ -= static_cast<size_t>(n);
      budget -= static_cast<size_t>(n);
      p.lastProgress = now;
      continue;
    }
    if (n == platform::WOULD_BLOCK)
      break;
    drop(p, p.readClosed ? std::string("closed the connection")
                         : "send failed: " + platform::lastError());
    return;
  }
  if (p.unsent() == 0 && p.streams.empty()) {
    p.out.clear();
    p.outHead = 0;
    p.lastProgress = now;
    if (p.readClosed)
      drop(p, "closed the connection"); // everything it asked for has been sent
    return;
  }
  if (p.unsent() > queueLimit_ && now - p.lastProgress > std::chrono::milliseconds(stallMs_)) {
    drop(p, "stopped reading (send queue over " + mebibytes(queueLimit_) + ")");
    return;
  }
  if (now - p.lastProgress > std::chrono::milliseconds(idleStallMs_)) {
    drop(p, "stopped reading (nothing taken for " + std::to_string(idleStallMs_ / 1000) + " s)");
    return;
  }
  // Drop the sent front once it is the larger part, so the queue does not creep.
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
  if (p.fd != platform::NO_SOCKET)
    platform::closeSocket(p.fd);
  p.fd = platform::NO_SOCKET;
  queuedTotal_ -= p.unsent();
  p.out.clear();
  p.out.shrink_to_fit();
  p.outHead = 0;
  p.streams.clear();
  p.in.clear();
  p.in.shrink_to_fit();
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
  // A muted track is a way of listening, not of editing: its file keeps its keys. Its
  // players get them just for the save and lose them again after it, in the same stream.
  const Document &doc = model_.document();
  const unsigned char save[1] = {SAVE_TRACKS_CMD};
  for (auto &pp : players_) {
    Player &p = *pp;
    if (!p.greeted || p.dead)
      continue;
    std::vector<uint32_t> muted;
    for (size_t index = 0; index < p.tracks.size(); ++index)
      if (p.tracks[index] >= 0 && doc.tracks[static_cast<size_t>(p.tracks[index])].muted())
        muted.push_back(static_cast<uint32_t>(index));
    unsigned char m[kKeyMessage];
    for (uint32_t index : muted) {
      const Track &t = doc.tracks[static_cast<size_t>(p.tracks[index])];
      for (int k = 0; k < t.keyCount(); ++k) {
        putKey(m, index, t.key(k));
        queue(p, m, kKeyMessage);
      }
    }
    queue(p, save, sizeof save);
    for (uint32_t index : muted)
      unsend(p, index, doc.tracks[static_cast<size_t>(p.tracks[index])]);
  }
}

std::vector<PlayerStatus> LinkServer::players() const
{
  std::vector<PlayerStatus> out;
  for (const auto &p : players_)
    if (!p->dead)
      out.push_back({p->id, p->address, p->greeted, p->reportedRow, p->row, p->unsent(),
                     static_cast<int>(p->tracks.size()), false, ""});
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

std::vector<int> LinkServer::requestedTracks() const
{
  std::vector<int> tracks;
  for (const auto &p : players_)
    if (!p->dead && p->greeted)
      for (int t : p->tracks)
        if (t >= 0)
          tracks.push_back(t);
  std::sort(tracks.begin(), tracks.end());
  tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
  return tracks;
}

std::vector<bool> LinkServer::leftoverTracks() const
{
  const Document &doc = model_.document();
  std::vector<bool> leave(doc.tracks.size(), false);
  for (size_t i = 0; i < doc.tracks.size() && i < introduced_.size(); ++i)
    leave[i] = introduced_[i] && doc.tracks[i].keyCount() == 0;
  for (int t : requestedTracks())
    if (static_cast<size_t>(t) < leave.size())
      leave[static_cast<size_t>(t)] = false;
  return leave;
}

bool LinkServer::removeTrack(int track, std::string &error)
{
  const Document &doc = model_.document();
  if (track < 0 || static_cast<size_t>(track) >= doc.tracks.size()) {
    error = "no track to delete";
    return false;
  }
  const std::vector<int> asked = requestedTracks();
  if (std::binary_search(asked.begin(), asked.end(), track)) {
    error = "track '" + doc.tracks[static_cast<size_t>(track)].name() +
            "' not deleted: a connected player asks for it";
    return false;
  }
  return model_.removeTrack(track);
}

size_t LinkServer::heldBytes() const
{
  size_t n = 0;
  for (const auto &p : players_) {
    n += sizeof(Player) + p->in.capacity() + p->out.capacity() +
         p->tracks.capacity() * sizeof(int) + p->streams.size() * sizeof(Stream) +
         p->names.capacity() * sizeof(std::string);
    for (const std::string &name : p->names)
      n += name.capacity();
    for (const auto &entry : p->indexOf)
      n += sizeof entry + entry.second.capacity() * sizeof(uint32_t);
  }
  return n;
}

} // namespace editor
