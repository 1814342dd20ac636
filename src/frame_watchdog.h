// Authoring mode: keeps Escape and the window's close working while a frame never returns
// from the driver (a shader that was fine until a track moved its loop bound). A thread of its
// own watches the window on a connection of its own to the window system
// (platform/window_system.h); the frame loop beats once per frame.
// When the author presses Escape or closes the window and the frame loop does not take it
// within a grace, it says why on the console and ends the process at once, as the frame loop
// cannot.
#pragma once

#include "engine/reporter.h"
#include "platform/window_system.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

struct GLFWwindow;

class FrameWatchdog {
public:
  using Clock = std::chrono::steady_clock;

  // Escape or a close that the frame loop has not taken this long after it came (or, for a
  // close, this long after the last beat) ends the player: well within a second of the ask.
  static constexpr std::chrono::milliseconds GRACE{750};
  // Past NOTICE the console is told, once per stuck frame, what is going on and what helps;
  // on a slow machine (software drawing, a sanitizer, a loaded core) only past 20 times the
  // longest recent frame, so a frame that is merely slow is not called an endless loop.
  static constexpr std::chrono::seconds NOTICE{2};
  static constexpr std::chrono::seconds NOTICE_AT_MOST{10};
  // When to tell, in whole seconds, given the longest of the recent frames; zero means no
  // frame has finished yet (the first one also makes the driver's code for the shaders).
  static std::chrono::seconds noticeAfter(Clock::duration longestRecent);

  FrameWatchdog() = default;
  ~FrameWatchdog(); // stops
  FrameWatchdog(const FrameWatchdog &) = delete;
  FrameWatchdog &operator=(const FrameWatchdog &) = delete;

  // Starts watching `window`, saying what it does through `reporter`; false, and nothing runs,
  // when no connection of its own to the window system can be opened.
  bool start(GLFWwindow *window, const Reporter &reporter);
  // Stops and joins the thread; the window must still exist.
  void stop();

  // The frame loop, once per frame after the window's events were handled.
  void beat();

private:
  void run();
  [[noreturn]] void endPlayer(double stuckSeconds, const char *asked) const;

  std::thread thread;
  Reporter messages;
  std::atomic<bool> stopping{false};
  std::atomic<int64_t> lastBeat{0}; // Clock ticks
  // The frame loop's own record of its recent frames, and their longest for the thread.
  static constexpr int RECENT = 16;
  int64_t recent[RECENT] = {};
  int recentCount = 0;
  std::atomic<int64_t> longestRecent{0}; // Clock ticks; 0 before the first frame
  platform::WindowWatch window;
};
