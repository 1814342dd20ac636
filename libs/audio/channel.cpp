// The position clock of a channel: commands from the main thread, publications from the
// renderer, and the smoothing between publications. See channel.h for the threads.
#include "audio/channel.h"

#include "platform/clock.h"

#include <algorithm>

namespace audio {

uint64_t monotonicNanoseconds() { return platform::monotonicNanoseconds(); }

namespace {
constexpr uint64_t kFrameMask = (uint64_t(1) << 40) - 1;
constexpr uint32_t kGenerationMask = (1u << 23) - 1;

struct Shown {
  uint32_t generation;
  uint64_t frame;
  uint64_t time;
};

// A consistent copy of the last publication, or false if the renderer kept writing (it may
// be preempted in the middle); the caller then holds its last answer.
bool readShown(const Channel &channel, Shown &shown) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t before = channel.sequence.load(std::memory_order_acquire);
    if (before & 1u)
      continue;
    // Acquire loads keep the second read of the counter after them (no fences, which the
    // thread sanitizer cannot follow); a value from a later publication then shows as a
    // changed counter.
    shown.generation = channel.shownGeneration.load(std::memory_order_acquire);
    shown.frame = channel.shownFrame.load(std::memory_order_acquire);
    shown.time = channel.shownTime.load(std::memory_order_acquire);
    if (channel.sequence.load(std::memory_order_relaxed) == before)
      return true;
  }
  return false;
}

// Whether the sound at `frame` has been decoded, so that a clock may run from there.
bool canStartAt(const Channel &channel, uint64_t frame) {
  uint64_t decoded = channel.decoded.load(std::memory_order_acquire);
  return decoded > frame || decoded >= channel.pcm.frames;
}
} // namespace

uint64_t streamFrameOf(const Channel &channel, uint64_t index) {
  if (channel.playRate == channel.pcm.rate || channel.playRate == 0)
    return index;
  return index * channel.pcm.rate / channel.playRate;
}

uint64_t playIndexOf(const Channel &channel, uint64_t frame) {
  if (channel.playRate == channel.pcm.rate || channel.playRate == 0)
    return frame;
  return frame * channel.playRate / channel.pcm.rate;
}

uint64_t Command::pack() const {
  return (frame & kFrameMask) << 24 | uint64_t(generation & kGenerationMask) << 1 |
         (playing ? 1u : 0u);
}

Command Command::unpack(uint64_t word) {
  Command command;
  command.frame = word >> 24;
  command.generation = uint32_t(word >> 1) & kGenerationMask;
  command.playing = word & 1u;
  return command;
}

void channelPublish(Channel &channel, uint32_t generation, uint64_t frame, uint64_t now) {
  uint32_t sequence = channel.sequence.load(std::memory_order_relaxed);
  channel.sequence.store(sequence + 1, std::memory_order_relaxed);
  // Release stores: whoever reads one of these values also sees the odd counter before it.
  channel.shownGeneration.store(generation, std::memory_order_release);
  channel.shownFrame.store(frame, std::memory_order_release);
  channel.shownTime.store(now, std::memory_order_release);
  channel.sequence.store(sequence + 2, std::memory_order_release);
}

void channelCommand(Channel &channel, uint64_t frame, bool playing, uint64_t now) {
  Command next;
  next.frame = std::min(frame, channel.pcm.frames);
  next.generation = (channel.last.generation + 1) & kGenerationMask;
  next.playing = playing;
  channel.last = next;
  channel.lastPosition = next.frame;
  if (channel.selfClocked && playing && canStartAt(channel, next.frame))
    channelPublish(channel, next.generation, next.frame, now);
  channel.command.store(next.pack(), std::memory_order_release);
}

uint64_t channelPosition(Channel &channel, uint64_t now) {
  const Command &last = channel.last;
  if (!last.playing)
    return last.frame;
  // The silent output's clock starts once the sound it stands for has been decoded.
  if (channel.selfClocked && channel.shownGeneration.load(std::memory_order_relaxed) != last.generation &&
      canStartAt(channel, last.frame))
    channelPublish(channel, last.generation, last.frame, now);
  Shown shown;
  if (!readShown(channel, shown))
    return channel.lastPosition;
  uint64_t position = last.frame;
  if (shown.generation == last.generation) {
    double seconds = now > shown.time ? double(now - shown.time) * 1e-9 : 0.0;
    uint64_t ahead = uint64_t(seconds * double(channel.pcm.rate));
    if (channel.leadFrames && ahead > channel.leadFrames)
      ahead = channel.leadFrames;
    position = shown.frame + ahead;
  }
  position = std::min(position, channel.pcm.frames);
  position = std::max(position, channel.lastPosition);
  channel.lastPosition = position;
  return position;
}

} // namespace audio
