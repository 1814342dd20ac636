// Transport keys and the bar loop; see transport.h.
#include "transport.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace DezuDozore {

namespace {

// Seconds per beat, or 0 for a tempo that is not a positive number.
double beatOf(double BPM) { return std::isfinite(BPM) && BPM > 0.0 ? 60.0 / BPM : 0.0; }

} // namespace

void Transport::keepTempo(double BPM) {
  if (beatOf(BPM) == 0.0)
    state = Loop::Off;
}

bool Transport::key(int key, int mods, double BPM, Music &music) {
  const double beat = beatOf(BPM);
  const double bar = beat * BEATS_PER_BAR;
  switch (key) {
  case GLFW_KEY_SPACE:
    if (music.isPlaying())
      music.pause();
    else
      music.play();
    return true;
  case GLFW_KEY_LEFT:
  case GLFW_KEY_RIGHT: {
    const double step = (mods & GLFW_MOD_SHIFT) ? bar : beat;
    seekBy(key == GLFW_KEY_LEFT ? -step : step, music);
    return true;
  }
  case GLFW_KEY_HOME:
    music.seek(0.0);
    return true;
  case GLFW_KEY_L:
    markLoop(music.position(), bar);
    return true;
  default:
    return false;
  }
}

void Transport::seekBy(double seconds, Music &music) {
  if (seconds == 0.0)
    return;
  music.seek(std::max(0.0, music.position() + seconds));
}

void Transport::markLoop(double now, double bar) {
  if (bar <= 0.0)
    return;
  switch (state) {
  case Loop::Off:
    // A small epsilon keeps a time that sits on a bar line (as after a seek) in that bar.
    start = std::floor(now / bar + 1e-9) * bar;
    state = Loop::Started;
    break;
  case Loop::Started:
    end = std::max(start + bar, std::round(now / bar) * bar);
    state = Loop::On;
    break;
  case Loop::On:
    state = Loop::Off;
    break;
  }
}

void Transport::follow(Music &music) {
  // Back at the bar's first sample frame, not at the last one of the bar before it.
  if (state == Loop::On && music.position() >= end)
    music.seekNotBefore(start);
}

} // namespace DezuDozore
