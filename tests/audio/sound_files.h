// Sound files for the audio tests, made at test time: a WAV written here, and MP3, Ogg and
// FLAC encoded from it by the command-line encoders, all in a temporary directory.
#pragma once

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A chirp, different on each channel, as interleaved 16-bit frames. It never repeats, so a
// shift of even one frame shows, and it is smooth enough for lossy encoders to keep its shape.
std::vector<int16_t> chirp(uint64_t frames, uint32_t channels, uint32_t rate);

// Writes 16-bit PCM as a WAV file, each header field written little-endian. True on success.
bool writeWav(const std::string &path, const std::vector<int16_t> &samples, uint32_t channels,
              uint32_t rate);

// Opens the layer's silent output at 44 kHz, as the tests of decoding and loading do.
testing::AssertionResult openSilentOutput();

// Runs a shell command with its output thrown away; true when it exits with status 0.
bool runQuietly(const std::string &command);
