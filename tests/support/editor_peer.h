// The keyframe editor as the player meets it over TCP, scripted by a test: it listens on
// loopback, accepts the player, checks its greeting and answers it, then records what the
// player sends (track requests and row reports, on a reader thread) while the test sends
// key edits and transport commands, all big-endian as on the wire.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace editor_test {

using Clock = std::chrono::steady_clock;

// One row report of the player (set_row from the player), with when it arrived.
struct RowReport {
  int32_t row;
  Clock::time_point at;
};

class EditorPeer {
public:
  EditorPeer() = default;
  ~EditorPeer(); // closes the link and the listening socket, joins the reader
  EditorPeer(const EditorPeer &) = delete;
  EditorPeer &operator=(const EditorPeer &) = delete;

  // Listens on 127.0.0.1:port (address reuse on, so a test can follow another at once);
  // port 0 takes any free port, which port() then tells.
  bool listen(uint16_t port, std::string &error);
  uint16_t port() const;
  // True when a connection is waiting to be accepted, without accepting it.
  bool connectionPending() const;
  // How accept treats the player's greeting: answer it, or misbehave.
  enum class Greeting {
    Answer, // read it, answer "hello, demo!", record what the player sends
    Silent, // accept the connection, then neither read nor answer (a frozen editor)
    Half,   // read it, answer only "hello, " and fall silent
  };
  // Accepts the player, reads its 19-byte greeting, answers "hello, demo!" and starts
  // recording. False (with the reason) on a deadline or a wrong greeting.
  bool accept(Clock::duration timeout, std::string &error, Greeting greeting = Greeting::Answer);
  // Drops the player's link.
  void disconnect();
  // Drops the link and stops listening; connections still waiting are refused.
  void stop();

  // Editor commands.
  bool setKey(uint32_t track, int32_t row, float value, uint8_t type);
  bool deleteKey(uint32_t track, int32_t row);
  bool setRow(int32_t row);
  bool pause(bool paused);
  bool saveTracks();
  // Any bytes, e.g. the first half of a message.
  bool sendRaw(const std::vector<uint8_t> &bytes);
  // Sends key edits on `track` without pause from a thread, as fast as the player takes them,
  // until stopFlood. Row r % rows gets value = the edit's sequence number.
  void startFlood(uint32_t track, int32_t rows);
  // Stops the flood; returns how many edits went out whole.
  uint64_t stopFlood();
  // What the player sent on the current link, so far.
  std::vector<std::string> trackRequests() const;
  std::vector<RowReport> rowReports() const;
  // The first thing the player sent that is no valid message, or "" when none.
  std::string protocolError() const;
  // Waits until `done` holds for the recorded requests and reports; false at the deadline.
  bool waitFor(const std::function<bool(const std::vector<std::string> &,
                                        const std::vector<RowReport> &)> &done,
               Clock::duration timeout) const;

private:
  bool sendAll(const std::vector<uint8_t> &bytes);
  void readLoop(int socket);
  void floodLoop(uint32_t track, int32_t rows);

  int listener = -1;
  int peer = -1;
  std::thread reader;
  std::thread flooder;
  std::atomic<bool> flooding{false};
  std::atomic<uint64_t> floodSent{0};
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<std::string> requests;
  std::vector<RowReport> reports;
  std::string badInput;
};

} // namespace editor_test
