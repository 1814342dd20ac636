// Filling a channel's samples from its decoder: the first second at once, the rest on a
// thread of the loader's own, front to back into memory reserved for the whole length, so
// positions, seeks and the length are exact from the start. For a sound device whose format
// the stream's own is not (stereo 16-bit at the output's rate), the loader converts each
// piece once, with libswresample, into the copy the device plays.
// Threads: the loader's thread writes samples and publishes the counts of the channel
// (channel.h); the main thread waits for them only in waitDecoded.
#pragma once

#include "audio/channel.h"
#include "audio/decode.h"

#include <memory>
#include <string>

namespace audio {

// Starts filling `channel`, whose `pcm` is empty, from `decoder`. `outputRate` is the sound
// device's rate, or 0 on the silent output (nothing to convert). A decoder that does not tell
// the length is decoded whole before this returns. False, with a reason, when memory runs out
// or the file holds no sound; the channel is then left empty.
bool startLoading(Channel &channel, std::unique_ptr<Decoder> decoder, uint32_t outputRate,
                  std::string &error);

// Main thread. Returns once the stream's frames before `frame` are decoded (or loading has
// ended). Bounded by the decoding of the file itself.
void waitDecoded(Channel &channel, uint64_t frame);

// True once every frame is in memory.
bool loadingDone(const Channel &channel);

} // namespace audio
