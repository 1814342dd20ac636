// Authoring mode: keeps Escape and the window's close working while a frame never returns
// from the driver (a shader that was fine until a track moved its loop bound). A thread of its
// own watches the window on an X connection of its own; the frame loop beats once per frame.
// When the author presses Escape or closes the window and the frame loop does not take it
// within a grace, it says why on the console and ends the process at once, as the frame loop
// cannot.
#pragma once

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
  // Past this the console is told, once per stuck frame, what is going on and what helps.
  static constexpr std::chrono::seconds NOTICE{2};

  FrameWatchdog() = default;
  ~FrameWatchdog(); // stops
  FrameWatchdog(const FrameWatchdog &) = delete;
  FrameWatchdog &operator=(const FrameWatchdog &) = delete;

  // Starts watching `window` (a GLFW window on X11); false, and nothing runs, when no X
  // connection of its own can be opened.
  bool start(GLFWwindow *window);
  // Stops and joins the thread; the window must still exist.
  void stop();

  // The frame loop, once per frame after the window's events were handled.
  void beat();

private:
  void run();

  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<int64_t> lastBeat{0}; // Clock ticks
  void *own = nullptr;              // Display *, this thread's connection
  void *player = nullptr;           // Display *, the window system library's connection
  unsigned long xWindow = 0;
  unsigned long protocols = 0, deleteWindow = 0; // Atoms of the window's close message
};
