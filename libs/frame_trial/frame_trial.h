// The player's side of a frame trial: a child process (see trial_child.h) tries a new build's
// first frame, and the player looks at it once per frame without ever waiting: the request
// goes out as the socket takes it, the answers are read as they come, and a trial past its
// time is killed. A child that ended is always reaped.
#pragma once

#include "trial_request.h"

#include "platform/process.h"

#include <chrono>
#include <string>
#include <vector>

namespace frame_trial {

class FrameTrial {
public:
  using Clock = std::chrono::steady_clock;

  enum class State {
    Idle,     // no trial
    Building, // started; the program is not built yet
    Drawing,  // built; the frame is being drawn
    Passed,   // the frame finished in time
    TimedOut, // the frame did not finish in time; the child is killed
    Failed,   // the trial could not be made (reason()); says nothing about the frame
  };

  // How long the start and the build may take before the trial counts as failed.
  static constexpr std::chrono::seconds BUILD_LIMIT{30};

  FrameTrial() = default;
  ~FrameTrial(); // cancels, and ends the spare
  FrameTrial(const FrameTrial &) = delete;
  FrameTrial &operator=(const FrameTrial &) = delete;

  // Starts a spare child of `program` that opens its context of version `major`.`minor` at
  // once and then waits for a request, so that a trial later skips the process's start and
  // the context's (most of a trial's time). Nothing when a spare for these is there already:
  // a trial that passed keeps its child as the spare when there was none.
  void prepare(const std::string &program, int major, int minor);

  // Cancels any trial, then hands `request` to the spare child when it was prepared for this
  // program and version, else to `program` started with the hidden argument on a socket of
  // its own; as much of the request as the socket takes goes out at once, the rest at polls. The frame may take `frameLimit` from the moment the child has built. False with
  // reason() (state Failed) when no process can be started.
  bool start(const std::string &program, const Request &request, Clock::duration frameLimit,
             Clock::time_point now);

  // Sends what the socket takes, reads the answers, checks the time; never blocks.
  State poll(Clock::time_point now);

  // Kills the child, if any, and goes back to Idle.
  void cancel();

  State state() const { return current; }
  const std::string &reason() const { return why; }
  platform::Process child() const { return running.process; }
  // The socket the running trial's answers come on, for a wait on it (NO_SOCKET when none is
  // running).
  platform::Socket answers() const {
    return current == State::Building || current == State::Drawing ? running.socket
                                                                     : platform::NO_SOCKET;
  }
  // The render passes whose frames finished in the last trial, kept once it ended: with
  // TimedOut, the pass of this index (or the picture, past the last) did not finish.
  std::size_t passesDrawn() const { return passesDone; }

private:
  struct Child {
    platform::Process process = platform::NO_PROCESS;
    platform::Socket socket = platform::NO_SOCKET;
    std::string program;
    int major = 0, minor = 0;
  };
  static bool spawn(const std::string &program, int major, int minor, Child &child,
                    std::string &error);
  static void end(Child &child);
  void finish(State state, const std::string &reason);
  // Sends what the socket takes of the request without waiting.
  void sendRequest();
  void readAnswers(Clock::time_point now);

  State current = State::Idle;
  std::string why;
  Child running;
  Child spare;
  std::vector<unsigned char> outgoing;
  std::size_t sent = 0;
  std::vector<unsigned char> incoming;
  std::size_t passesDone = 0;
  Clock::duration frameTime{};
  Clock::time_point deadline{};
};

} // namespace frame_trial
