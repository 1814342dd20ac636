// The transport without an editor: Space pauses and plays, Left/Right seek one beat (with
// Shift one bar of four beats), Home goes to the start, and L marks a loop of whole bars:
// the first L its start (the current bar), the second its end (the bar line nearest, at least
// one bar on), the third clears it. The caller routes keys here only while no editor is linked.
#pragma once

#include "demo/music.h"

namespace DezuDozore {

class Transport {
public:
  enum class Loop { Off, Started, On };
  static constexpr int BEATS_PER_BAR = 4;

  // The tempo is the configuration's, passed in at each use so that a reloaded one counts at
  // once. A tempo that is not a positive number disables seeking by beats and looping.

  // A key press (GLFW key code and modifier bits) at `BPM`. True when it is a transport key.
  bool key(int key, int mods, double BPM, Music &music);

  // Once per frame: a tempo that is not a positive number ends the loop.
  void keepTempo(double BPM);

  // Once per frame, before the time is read: a loop that has reached its end goes back to
  // its start.
  void follow(Music &music);

  Loop loop() const { return state; }
  double loopStart() const { return start; }
  double loopEnd() const { return end; }

private:
  void seekBy(double seconds, Music &music);
  void markLoop(double now, double bar);

  Loop state = Loop::Off;
  double start = 0.0;
  double end = 0.0;
};

} // namespace DezuDozore
