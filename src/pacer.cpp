// The frame pacer: its decision per frame and the monotonic sleep.
#include "pacer.h"

#include "platform/clock.h"

#include <GLFW/glfw3.h>

namespace {

// Frames in a row that must come quickly before pacing starts: a driver that queues a frame
// or two before its swap blocks does not count as one that never waits.
constexpr int kQuickFramesToPace = 4;
// Frames in a row that must take more than half the interval before pacing stops: where the
// swap waits, every frame does; a single slow frame is the machine's, not the display's.
constexpr int kSlowFramesToStop = 4;

} // namespace

FramePacer::FramePacer(double refreshHz)
    : intervalNs(uint64_t(1e9 / (refreshHz > 0.0 ? refreshHz : 60.0))) {}

uint64_t FramePacer::wakeAfter(uint64_t shown) {
  if (frameStart == 0 || shown < frameStart) {
    frameStart = shown;
    return shown;
  }
  const uint64_t took = shown - frameStart;
  const bool quick = took * 2 < intervalNs;
  quickFrames = quick ? quickFrames + 1 : 0;
  slowFrames = quick ? 0 : slowFrames + 1;
  if (!pacing && quickFrames >= kQuickFramesToPace) {
    pacing = true;
    anchor = shown;
  } else if (pacing && slowFrames >= kSlowFramesToStop && !holding) {
    // The swap waits now, or the work fills the interval: no pause, and a later paced run
    // starts on a fresh grid.
    pacing = false;
  }
  if (!pacing) {
    frameStart = shown;
    return shown;
  }
  // A late frame (preempted on a busy machine, a reload) keeps the grid: the next boundary
  // is less than an interval away, and the rate stays that of the refresh.
  const uint64_t wake = anchor + ((shown - anchor) / intervalNs + 1) * intervalNs;
  frameStart = wake;
  return wake;
}

void FramePacer::frameShown(const std::function<bool(uint64_t moment)> &pause) {
  const uint64_t shown = platform::monotonicNanoseconds();
  const uint64_t wake = wakeAfter(shown);
  if (wake <= shown)
    return;
  if (!pause) {
    platform::sleepUntil(wake);
    return;
  }
  if (pause(wake))
    wokeEarly(platform::monotonicNanoseconds());
}

double monitorRefreshRate(GLFWwindow *window) {
  GLFWmonitor *monitor = window ? glfwGetWindowMonitor(window) : nullptr;
  if (!monitor)
    monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode *mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  return mode && mode->refreshRate > 0 ? double(mode->refreshRate) : 0.0;
}
