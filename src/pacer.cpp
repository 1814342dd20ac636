// The frame pacer: its decision per frame and the monotonic sleep.
#include "pacer.h"

#include <GLFW/glfw3.h>

#include <cerrno>
#include <ctime>

namespace {

// Frames in a row that must come quickly before pacing starts: a driver that queues a frame
// or two before its swap blocks does not count as one that never waits.
constexpr int kQuickFramesToPace = 4;

uint64_t monotonicNow() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

} // namespace

FramePacer::FramePacer(double refreshHz)
    : intervalNs(uint64_t(1e9 / (refreshHz > 0.0 ? refreshHz : 60.0))) {}

uint64_t FramePacer::wakeAfter(uint64_t shown) {
  if (frameStart == 0 || shown < frameStart) {
    frameStart = shown;
    return shown;
  }
  const uint64_t took = shown - frameStart;
  quickFrames = took * 2 < intervalNs ? quickFrames + 1 : 0;
  if (quickFrames < kQuickFramesToPace) {
    // The swap (or the work) paced this frame: no pause, and the next paced run starts
    // on a fresh grid from the frame that breaks this one.
    pacing = false;
    frameStart = shown;
    return shown;
  }
  if (!pacing) {
    pacing = true;
    anchor = shown;
  }
  const uint64_t wake = anchor + ((shown - anchor) / intervalNs + 1) * intervalNs;
  frameStart = wake;
  return wake;
}

void FramePacer::frameShown() {
  const uint64_t shown = monotonicNow();
  const uint64_t wake = wakeAfter(shown);
  if (wake <= shown)
    return;
  timespec until = {};
  until.tv_sec = time_t(wake / 1000000000u);
  until.tv_nsec = long(wake % 1000000000u);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

double monitorRefreshRate(GLFWwindow *window) {
  GLFWmonitor *monitor = window ? glfwGetWindowMonitor(window) : nullptr;
  if (!monitor)
    monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode *mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  return mode && mode->refreshRate > 0 ? double(mode->refreshRate) : 0.0;
}
