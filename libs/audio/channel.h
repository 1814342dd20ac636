// One stream as the output sees it: its decoded frames, the main thread's last command
// (where to play from, playing or not) and the position last published by whatever renders it.
// The main thread commands and asks; the renderer (the sound device's callback thread, or the
// main thread itself for the silent output) publishes; the loader's thread fills the samples.
// They share only atomics, and the renderer never waits: its publications are guarded by a
// sequence counter, not a lock. A command to play from a frame not decoded yet waits for it:
// the position holds at the commanded frame until half a second of the sound there (or the
// rest of the stream) can be heard, so that the device does not run into the decoding at once.
#pragma once

#include "audio/decode.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace audio {

// CLOCK_MONOTONIC in nanoseconds: the one clock of the layer.
uint64_t monotonicNanoseconds();

// A command word: start frame (40 bits), generation (23 bits), playing (1 bit). One word, so
// the renderer can never see the frame of one command with the flag of another.
struct Command {
  uint64_t frame = 0;
  uint32_t generation = 0;
  bool playing = false;

  uint64_t pack() const;
  static Command unpack(uint64_t word);
};

class Loader;

struct Channel {
  // A channel over sound decoded already, whole.
  explicit Channel(Pcm decoded);
  ~Channel();

  // The stream's own frames. `pcm.frames` is the length, fixed from the start; the samples
  // are filled front to back up to `decoded` by the loader (loader.h), which stores it with
  // release order once the samples before it are written. They never move meanwhile.
  Pcm pcm;
  std::atomic<uint64_t> decoded{0};

  // What the sound device plays: stereo 16-bit frames at `playRate`, the output's rate.
  // Either the stream's own samples (when they are in that format already) or a copy the
  // loader converts alongside; ready up to `playReady`, `playFrames` in all. Empty on the
  // silent output.
  const int16_t *play = nullptr;
  uint64_t playFrames = 0;
  uint32_t playRate = 0;
  std::atomic<uint64_t> playReady{0};

  // Fixed once the output has taken the channel on.
  // How far the position may run past the last publication: one output buffer in the
  // stream's frames. 0 for the silent output, where the clock itself is the renderer.
  uint64_t leadFrames = 0;
  bool selfClocked = false;

  std::atomic<uint64_t> command{0};

  std::atomic<uint32_t> sequence{0};
  std::atomic<uint32_t> shownGeneration{~0u};
  std::atomic<uint64_t> shownFrame{0};
  std::atomic<uint64_t> shownTime{0};

  // Main thread only: the last command and the last position reported.
  Command last;
  uint64_t lastPosition = 0;

  // Last, so that it is stopped before anything it fills goes away.
  std::unique_ptr<Loader> loader;
};

// The stream frame that play frame `index` sounds, and back (rounded down).
uint64_t streamFrameOf(const Channel &channel, uint64_t index);
uint64_t playIndexOf(const Channel &channel, uint64_t frame);

// Main thread. Starts a new command: the sound continues from `frame` (at most the length),
// playing or not. A self-clocked channel publishes its own start at `now`.
void channelCommand(Channel &channel, uint64_t frame, bool playing, uint64_t now);

// Main thread. The frame being heard at `now`: the last publication moved on by the time
// since, at most `leadFrames` (when non-zero) past it and never past the end; never less than
// the last answer while the same command plays; exactly the commanded frame until the
// renderer has published for that command, and while paused.
uint64_t channelPosition(Channel &channel, uint64_t now);

// Renderer. The sound of command `generation` reaches frame `frame` at `now`.
void channelPublish(Channel &channel, uint32_t generation, uint64_t frame, uint64_t now);

} // namespace audio
