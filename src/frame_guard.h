// Authoring mode: a new build is tried before it replaces the running one. Its first frame is
// drawn by a frame trial (frame_trial/frame_trial.h), a child process, while the player goes on
// with the last good picture; a build whose frame does not finish within the limit is refused
// like a compile error. The player looks at the trial once per frame and never waits for it.
#pragma once

#include "frame_trial/frame_trial.h"

#include <chrono>
#include <string>

class FrameGuard {
public:
  using Clock = frame_trial::FrameTrial::Clock;

  enum class Verdict {
    None,    // no trial
    Waiting, // the trial runs
    Use,     // the frame finished in time, or no trial could be made (see untried())
    Refuse,  // the frame did not finish in time (see refusal())
  };

  // The program started as the trial (the player's own binary, platform::ownProgram());
  // empty, the default, makes no trials: every build is used untried.
  void setProgram(const std::string &path) { program = path; }

  // Starts a spare trial for the context version, so a trial skips the process's start.
  void prepare(int major, int minor);

  // Starts trying `request`'s build while the running frames take `frameSeconds` each.
  void begin(const frame_trial::Request &request, double frameSeconds, Clock::time_point now);

  // Once per frame: the trial's verdict so far. Use and Refuse are given once, then None.
  Verdict poll(Clock::time_point now);

  // Forgets the trial (a newer build replaces it).
  void cancel();

  // The limit of a trial's frame: 2 s, or 20 frames of the running picture when longer.
  static double limitSeconds(double frameSeconds);

  // With Refuse: "a frame did not finish within 2 s (an endless loop?)" (or whatever the limit).
  const std::string &refusal() const { return refused; }
  // With Refuse: the render passes that finished; the one of this index (or the picture, past
  // the last) did not.
  std::size_t passesDrawn() const { return trial.passesDrawn(); }
  // The socket the trial's answers come on while one runs (NO_SOCKET otherwise), so the
  // frame loop can wait for them.
  platform::Socket answers() const { return trial.answers(); }
  // With Use: why the build was not tried, or empty when its frame finished in time.
  const std::string &untried() const { return notTried; }

private:
  frame_trial::FrameTrial trial;
  std::string program;
  int spareMajor = 0, spareMinor = 0;
  double limit = 2.0;
  bool unguarded = false; // begun without a program: Use at the next poll
  std::string refused;
  std::string notTried;
};
