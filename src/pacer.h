// Pacing the frame loop where the buffer swap does not: on virtual displays, some drivers,
// remote desktops and compositors that ignore the swap interval, a swap returns at once and
// the loop would draw flat out. The pacer times each frame, swap included; when frames keep
// taking far less than the monitor's refresh interval, it sleeps to the next refresh boundary
// on the monotonic clock. Where the swap waits for the display, frames take the whole interval
// and it never sleeps, so it adds no latency there (a driver that lets a few swaps through
// before waiting may see a pause on those few: four slow frames in a row end pacing). It only spaces frames: their time still
// comes from the soundtrack.
#pragma once

#include <cstdint>
#include <functional>

struct GLFWwindow;

class FramePacer {
public:
  // `refreshHz` of 0 or less (unknown) counts as 60 Hz.
  explicit FramePacer(double refreshHz);

  // The time, in monotonic nanoseconds, to sleep until before the next frame, given when this
  // one was shown (swapped and its events polled): `shown` itself when no pause is due.
  uint64_t wakeAfter(uint64_t shown);

  // Call once per frame, right after it has been shown: sleeps as wakeAfter says, through
  // `pause` when given (it sleeps to the moment it is given and is true when something ended
  // the sleep early: the next frame then starts at once, off the grid, and is timed from then).
  void frameShown(const std::function<bool(uint64_t moment)> &pause = nullptr);
  // While `held`, slow frames do not end pacing: a rebuild's compiles make frames slow on a
  // busy machine without the swap starting to wait, and frames drawn flat out then would take
  // the processor from the compiles. It never starts pacing.
  void hold(bool held) { holding = held; }
  // A pause that wakeAfter asked for ended early, at `at`: the next frame, which starts now,
  // is timed from here and still waits for the grid's next boundary.
  void wokeEarly(uint64_t at) { frameStart = at; }

  uint64_t interval() const { return intervalNs; }

private:
  uint64_t intervalNs;
  uint64_t frameStart = 0; // when the frame being timed began: the last wake-up
  uint64_t anchor = 0;     // a refresh boundary of the paced run
  int quickFrames = 0;     // frames in a row that took under half the interval
  int slowFrames = 0;      // frames in a row that took more
  bool pacing = false;
  bool holding = false;
};

// The refresh rate of the monitor the window is on (the primary one for a window that is not
// full screen), from its video mode; 0 when unknown.
double monitorRefreshRate(GLFWwindow *window);
