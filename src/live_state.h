// What the live additions (live.h) keep from frame to frame: the panels, the transport without
// an editor, the frame watchdog and the frame timing of the overlay. The player host holds it;
// only live.cpp reads or writes it.
#pragma once

#include "frame_watchdog.h"
#include "text_panel.h"
#include "transport.h"

#include <chrono>
#include <string>
#include <vector>

struct LiveState {
  using Clock = std::chrono::steady_clock;

  TextPanel errorPanel;
  TextPanel overlayPanel;
  DezuDozore::Transport transport;
  FrameWatchdog watchdog;
  bool overlay = false;
  double time = 0.0;

  Clock::time_point frameStart{};
  double frameMilliseconds = 0.0;
  double frameInterval = 0.0; // seconds from one frame's start to the next's
  // Frames per second over the last half second.
  Clock::time_point rateSince{};
  int rateFrames = 0;
  double framesPerSecond = 0.0;
  std::vector<std::string> lines;
  // The rows each panel showed at the last drawLive.
  std::vector<std::string> errorRows;
  std::vector<std::string> overlayRows;
  // Where the error panel stood at the last drawLive, and its font pixels per window pixel.
  TextPanel::Area errorArea;
  int errorScale = 1;
};

