// The output that renders the channels: a sound device through SDL2, or, when there is none,
// a silent output on which every channel keeps its own time by the monotonic clock. There is
// one in the process, as there is one sound device to play to.
#pragma once

#include "audio/channel.h"

#include <cstdint>
#include <string>

namespace audio {

// Opens the output at `frequency` Hz, stereo. `silent` asks for the silent output; otherwise
// the default sound device is tried first and the silent output taken if it cannot be opened.
// False, with a reason, only when the output is open already.
bool outputOpen(uint32_t frequency, bool silent, std::string &error);
// Closes the output. Every channel must have been detached.
void outputClose();
bool outputIsOpen();

// The rate a stream must be converted to for the sound device; 0 on the silent output.
uint32_t outputDeviceRate();

// Takes `channel` into the output, paused at frame 0; its samples must be loaded for
// outputDeviceRate() (loader.h). False, with a reason, when the output has no room for
// another channel.
bool outputAttach(Channel &channel, std::string &error);
// Takes `channel` out; once this returns, the renderer no longer touches it.
void outputDetach(Channel &channel);

// "<driver>: <device>, <rate> Hz", "silent (<why>), <rate> Hz", or "closed".
const std::string &outputDescription();

} // namespace audio
