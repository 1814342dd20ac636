// The server side of the editor link: players connect over TCP, greet, ask for tracks by
// name and then receive every key of those tracks and every later edit; the editor moves
// their row while paused, pauses and plays them, and tells them to save their track files.
//
// Never blocks: poll() is called once per frame, accepts, reads and writes only what the
// sockets take at once, and does a bounded amount of work for each connection, so one
// client's requests cannot hold up another's. A track asked for is streamed from the model
// as the socket drains (never built in full), so any track reaches a player that reads,
// whatever its size, and one that does not read costs a few KiB. Edits are queued per player;
// a player whose queue stays past the bound while nothing of it could be sent for the stall
// time is dropped, as is one that takes nothing for 10 s while data waits for it. Names are
// checked (track_name.h), and each connection may ask for a bounded number of tracks and
// introduce a bounded number of new ones. Connections that have not greeted have places of
// their own: the oldest gives way to a new one, and none keeps its place past the greeting
// time. Keepalive probes notice a vanished peer within 30 s. A player that closes its
// sending side still gets the answers to what it asked before it is let go. Dropping one
// player changes nothing for the others. Single-threaded: call everything on the model's
// thread.
//
// A player's track indices stand for the names it asked for: a muted track reaches it as a
// track without keys (its keys deleted, later edits held back) until it is unmuted, and when
// a track is renamed or removed, a player asking for its old name sees no keys, while one
// asking for its new name gets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/model.h"
#include "editor/track_name.h"
#include "platform/socket.h"

namespace editor {

constexpr int kMaxPlayers = 32;                   // greeted connections
constexpr int kMaxGreeting = 32;                  // connections that have not greeted yet
constexpr size_t kDefaultQueueLimit = 4u << 20;   // bytes of edits queued for one player
constexpr size_t kTotalQueueLimit = 256u << 20;   // bytes queued for all players together
constexpr uint32_t kMaxTrackNameLength = static_cast<uint32_t>(kMaxEncodedTrackName);
constexpr int kMaxRequests = 4096;                // get-track requests of one connection
constexpr int kMaxNewTracks = 1024;               // names one connection may add to the project
constexpr int kMaxTracks = 65536;                 // tracks the project holds at most
constexpr int kMaxLeftoverTracks = 4096;          // empty tracks departed clients asked for
constexpr int kDefaultStallMs = 1000;             // no bytes taken while over the bound
constexpr int kDefaultIdleStallMs = 10000;        // no bytes taken while anything waits
constexpr int kDefaultGreetingMs = 2000;          // a connection that never greets frees its place

struct PlayerStatus {
  int id;                 // stable for the server's life
  std::string address;    // "127.0.0.1:53210"
  bool greeted;           // the greeting was exchanged
  bool reportedRow;       // its row is known: it reported one, or was paused and moved there
  int row;                // the last row it reported, or the row a paused editor sent it to
  size_t queuedBytes;     // waiting to be sent
  int tracks;             // tracks it asked for
  bool dropped;           // no longer connected; `reason` says why
  std::string reason;     // "closed the connection", "send queue over 4 MiB", ...
};

class LinkServer {
public:
  // The server follows `model` (it must outlive the server): edits reach the players,
  // requests create tracks in it, row reports move its cursor while playing and following.
  explicit LinkServer(Model &model);
  ~LinkServer();
  LinkServer(const LinkServer &) = delete;
  LinkServer &operator=(const LinkServer &) = delete;

  // Listens on address:port (port 0 picks a free one, see port()). False with the reason.
  bool listen(const std::string &address, uint16_t port, std::string &error);
  uint16_t port() const; // the bound port, 0 when not listening
  bool listening() const;

  // Once per frame: accepts players, handles what they sent, sends set-row when the
  // cursor's row changed while paused, and writes queued bytes as far as sockets take them.
  void poll();

  // Space: pause 1 or 0 to every player. The server starts playing; every player that joins
  // is told the same (pause 0), or, while paused, paused at the cursor's row.
  void setPlaying(bool playing);
  bool playing() const { return playing_; }
  // While following, row reports of a playing player move the cursor.
  void setFollowing(bool follow) { following_ = follow; }
  bool following() const { return following_; }
  // Ctrl+S: the save command to every player (a muted track's file keeps its keys).
  void saveTracks();

  // Loops the rows first..last while playing: when a player reports a row past `last`, every
  // player is moved back to `first` (with the set-row message of the link as it is).
  void setLoop(int first, int last);
  void clearLoop() { looping_ = false; }
  bool looping() const { return looping_; }
  int loopFirst() const { return loopFirst_; }
  int loopLast() const { return loopLast_; }

  // Connected players first, then the most recently dropped ones (a few are kept to be
  // shown).
  std::vector<PlayerStatus> players() const;
  int connectedPlayers() const; // connections, greeted or not

  // The tracks greeted players ask for now (document indices, ascending, each once).
  std::vector<int> requestedTracks() const;
  // For each document track, true when it should stay out of the project file: a player
  // added it, it has no keys, and no connected player asks for it any more. Junk names a
  // client asked for leave with the client: once there are kMaxLeftoverTracks of them, they
  // leave the model too (Model::removeEmptyTracks).
  std::vector<bool> leftoverTracks() const;

  // Removes the track with its keys (an undoable edit of the model), unless a connected
  // player asks for it: then false, and `error` says so.
  bool removeTrack(int track, std::string &error);

  // Bytes the server holds for its connections (receive buffers, queues, requests).
  size_t heldBytes() const;

  void setQueueLimit(size_t bytes) { queueLimit_ = bytes; }
  void setStallTime(int milliseconds) { stallMs_ = milliseconds; }
  void setIdleStallTime(int milliseconds) { idleStallMs_ = milliseconds; }
  void setGreetingTime(int milliseconds) { greetingMs_ = milliseconds; }

private:
  struct Player;
  void accept();
  void read(Player &p);
  void handle(Player &p);
  bool greet(Player &p);
  bool request(Player &p, const std::string &name);
  void fill(Player &p);
  void flush(Player &p);
  void drop(Player &p, const std::string &reason);
  void keyChanged(int track, int row, const track_key *key);
  void tracksChanged(const TrackEvent &event);
  void unsend(Player &p, uint32_t index, const Track &track);
  void resend(Player &p, uint32_t index, int track);
  void rebind();
  void loopBack(int reportedRow);
  void queue(Player &p, const unsigned char *bytes, size_t n);
  void broadcast(const unsigned char *bytes, size_t n);
  void forgetLeftovers();

  Model &model_;
  int listenerId_ = 0;
  int trackListenerId_ = 0;
  platform::Socket socket_ = platform::NO_SOCKET;
  uint16_t port_ = 0;
  bool playing_ = true;
  bool following_ = true;
  int lastSentRow_ = -1;
  bool looping_ = false;
  int loopFirst_ = 0, loopLast_ = 0;
  bool loopJumpSent_ = false; // until a report inside the loop shows the players went back
  size_t queueLimit_ = kDefaultQueueLimit;
  int stallMs_ = kDefaultStallMs;
  int idleStallMs_ = kDefaultIdleStallMs;
  int greetingMs_ = kDefaultGreetingMs;
  int nextId_ = 1;
  size_t queuedTotal_ = 0; // unsent bytes of every queue
  std::vector<std::unique_ptr<Player>> players_;
  std::vector<PlayerStatus> dropped_;
  std::vector<bool> introduced_; // document track -> added by a player's request
  long departedNewTracks_ = 0; // tracks added by clients dropped since the last look
};

} // namespace editor
