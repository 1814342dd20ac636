// The keyframe editor's side of the link, scripted by a test: a real TCP server on loopback
// with a thread of its own, so that a client blocked in its connection set-up or in a frame
// is served meanwhile. It accepts every connection, checks the client's greeting and answers
// it as scripted, records everything the client sends (the raw bytes, and the track requests
// and row reports read from them), answers track requests with scripted keys, and sends what
// the test gives it, whole, in delayed pieces or as a flood, closing the link when asked.
// Messages are big-endian as on the wire; the builders below make them.
#pragma once

#include "bytes.h"
#include "track_file.h"
#include "wait.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Editor commands as the client reads them.
Bytes setKeyMessage(uint32_t track, int32_t row, float value, uint8_t type);
Bytes deleteKeyMessage(uint32_t track, int32_t row);
Bytes setRowMessage(int32_t row);
Bytes pauseMessage(uint8_t flag);
Bytes saveMessage();
// The client's track request, as the peer reads it.
Bytes trackRequestMessage(const std::string &name);

// One row report of the client, with when it arrived.
struct RowReport {
  int32_t row;
  Clock::time_point at;
};

// How the peer treats each connection it accepts.
struct GreetingScript {
  enum Mode {
    Answer,     // reads the client's greeting and, if it is the right one, sends `reply`
    Silent,     // reads the greeting and never answers
    DropAtOnce, // closes every connection as soon as it is accepted
  };
  Mode mode = Answer;
  std::string reply = "hello, demo!"; // a short one makes a half greeting
  bool closeAfterReply = false;
  Clock::duration delay{}; // before the reply
};

class EditorPeer {
public:
  // Listens on 127.0.0.1:port; 0 lets the system choose, which every test should do
  // unless the client's port is fixed. See ok() and error().
  explicit EditorPeer(uint16_t port = 0, GreetingScript greeting = {});
  ~EditorPeer(); // closes the link and the listening socket, stops the thread
  EditorPeer(const EditorPeer &) = delete;
  EditorPeer &operator=(const EditorPeer &) = delete;

  bool ok() const { return listener >= 0; }
  const std::string &error() const { return problem; }
  uint16_t port() const { return boundPort; }

  // Applies to the connections accepted from now on.
  void setGreeting(GreetingScript greeting);
  // Keys sent as set-key messages, indexed by the request's order on the link, whenever
  // the client asks for the track of that name.
  void script(const std::string &track, std::vector<TrackKey> keys);

  // Connections accepted so far, dropped ones included.
  int connections() const;
  // A link is up: the greeting was answered and the client has not closed it.
  bool linked() const;
  bool waitLinked(Clock::duration timeout = std::chrono::seconds(10)) const;
  // The client's greeting on the current link ("" before it arrived in full).
  std::string greeting() const;

  // What the client sent on the current link, read as messages. A new link starts afresh.
  std::vector<std::string> trackRequests() const;
  std::vector<RowReport> rowReports() const;
  std::vector<int32_t> rows() const;
  // The first thing the client sent that is no valid message (or a wrong greeting); "".
  std::string protocolError() const;
  // Waits until `done` holds for the recorded requests and reports; false at the deadline.
  bool waitFor(const std::function<bool(const std::vector<std::string> &,
                                        const std::vector<RowReport> &)> &done,
               Clock::duration timeout = std::chrono::seconds(10)) const;

  // The raw bytes after the greeting, each handed out once. receive: n bytes, fewer only
  // when the client closed or the time is up. receiveAll: everything until nothing more
  // arrives for `quiet`.
  Bytes receive(size_t n, Clock::duration timeout = std::chrono::seconds(5));
  Bytes receiveAll(Clock::duration quiet = std::chrono::milliseconds(100));
  // True when the client closed the link (end of stream or reset) within the time.
  bool seesClose(Clock::duration timeout = std::chrono::seconds(5)) const;

  // Sends the bytes and waits until they left; false without a link or when it broke.
  bool send(const Bytes &bytes);
  // Queues the bytes in pieces cut at `cuts` (offsets), each sent `pause` after the one
  // before, and returns at once: the client can be driven meanwhile.
  void sendInPieces(const Bytes &bytes, const std::vector<size_t> &cuts, Clock::duration pause);
  // Queues `copies` copies of `message` and returns at once; they leave as fast as the
  // client reads.
  void flood(const Bytes &message, size_t copies);
  // Waits until everything queued has left (or was dropped with the link).
  bool waitSent(Clock::duration timeout = std::chrono::seconds(10));

  bool setKey(uint32_t track, int32_t row, float value, uint8_t type);
  bool deleteKey(uint32_t track, int32_t row);
  bool setRow(int32_t row);
  bool pause(bool paused);
  bool saveTracks();

  // Closes the link once what was queued before has left; a reset instead of an orderly
  // close when asked. Sending part of a message and then disconnecting closes mid-message.
  void disconnect(bool reset = false);
  // Drops the link and stops listening; connections still waiting are refused.
  void stop();

private:
  struct Piece {
    Bytes bytes;
    Clock::time_point notBefore;
    uint64_t sequence;
    bool reply = false; // the greeting's answer
    bool close = false; // closes the link once sent
    bool reset = false;
  };

  void serve();
  std::string greetingText() const; // with the lock held
  void acceptOne();
  void readSome();
  void parse();
  void flush();
  void closeLink(bool reset);
  uint64_t queue(Bytes bytes, Clock::time_point notBefore, bool close = false, bool reset = false);
  bool waitSequence(uint64_t sequence, Clock::duration timeout);
  void wake();

  int listener = -1;
  int wakeRead = -1, wakeWrite = -1;
  uint16_t boundPort = 0;
  std::string problem;
  std::thread worker;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  bool stopping = false;
  GreetingScript greetingScript;
  std::map<std::string, std::vector<TrackKey>> scripted;
  int accepted = 0;
  // The current link.
  int link = -1;
  bool clientClosed = false;
  bool answered = false;
  Bytes stream;           // everything received on the link
  size_t handedOut = 0;   // of `stream`, by receive
  size_t parsedUpTo = 0;  // of `stream`, by parse
  std::vector<std::string> requests;
  std::vector<RowReport> reports;
  std::string badInput;
  std::deque<Piece> outgoing;
  size_t sentOfFront = 0;
  uint64_t queuedSequence = 0, doneSequence = 0, failedSequence = 0;
};

// A loopback port on which every connection is refused (bound, not listening) until
// release(), after which an EditorPeer can take it: an editor that comes up later.
class RefusingPort {
public:
  RefusingPort();
  ~RefusingPort() { release(); }
  RefusingPort(const RefusingPort &) = delete;
  RefusingPort &operator=(const RefusingPort &) = delete;

  bool ok() const { return holder >= 0; }
  uint16_t port() const { return number; }
  void release();

private:
  int holder = -1;
  uint16_t number = 0;
};

} // namespace test_support
