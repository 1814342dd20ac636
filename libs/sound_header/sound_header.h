// The sample rate a sound file's header names, read from its first bytes (Ogg Vorbis and Opus,
// FLAC, WAV, MP3), so that a decoder which resamples to the rate it is asked for (a browser's)
// can be asked for the file's own. No decoding; nothing is trusted past the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound_header {

// The frames per second of the sound in `data` (`size` bytes from the file's start), or 0 when
// the header is not one of these formats, is cut short, or names no valid rate. Opus is
// always decoded at 48000.
uint32_t sampleRate(const uint8_t *data, std::size_t size);

} // namespace sound_header
