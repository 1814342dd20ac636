// The guard of new builds; see frame_guard.h.
#include "frame_guard.h"

#include <algorithm>
#include <cstdio>

namespace {

// A frame may take this long, or this many frames of the running picture when that is longer.
constexpr double LEAST_SECONDS = 2.0;
constexpr double FRAMES = 20.0;

} // namespace

double FrameGuard::limitSeconds(double frameSeconds) {
  return std::max(LEAST_SECONDS, FRAMES * frameSeconds);
}

void FrameGuard::prepare(int major, int minor) {
  spareMajor = major;
  spareMinor = minor;
  if (!program.empty())
    trial.prepare(program, major, minor);
}

void FrameGuard::begin(const frame_trial::Request &request, double frameSeconds,
                       Clock::time_point now) {
  refused.clear();
  notTried.clear();
  limit = limitSeconds(frameSeconds);
  if (program.empty()) {
    trial.cancel();
    unguarded = true;
    return;
  }
  unguarded = false;
  const auto frameLimit =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
  trial.start(program, request, frameLimit, now);
}

FrameGuard::Verdict FrameGuard::poll(Clock::time_point now) {
  using State = frame_trial::FrameTrial::State;
  if (unguarded) {
    unguarded = false;
    return Verdict::Use;
  }
  const State state = trial.poll(now);
  switch (state) {
  case State::Idle:
    return Verdict::None;
  case State::Building:
  case State::Drawing:
    return Verdict::Waiting;
  case State::Passed:
    notTried.clear();
    break;
  case State::Failed:
    notTried = trial.reason();
    break;
  case State::TimedOut: {
    char text[96];
    std::snprintf(text, sizeof text, "a frame did not finish within %.3g s (an endless loop?)",
                  limit);
    refused = text;
    break;
  }
  }
  // The verdict is given once; the next trial finds a spare ready.
  trial.cancel();
  if (!program.empty() && spareMajor > 0)
    trial.prepare(program, spareMajor, spareMinor);
  return state == State::TimedOut ? Verdict::Refuse : Verdict::Use;
}

void FrameGuard::cancel() {
  trial.cancel();
  unguarded = false;
}
