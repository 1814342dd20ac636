// Decoding a whole sound file into memory: 16-bit interleaved frames at the file's own rate.
// MP3 goes through libmpg123 (gapless, exact length); WAV, FLAC and Ogg Vorbis through
// libsndfile, read front to back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

struct Pcm {
  std::vector<int16_t> samples; // frames × channels, interleaved
  uint32_t rate = 0;            // frames per second
  uint32_t channels = 0;        // 1 to 8
  uint64_t frames = 0;
};

// Fills `pcm` with every frame of the file at `path`. On failure returns false, leaves `pcm`
// empty and puts a short reason in `error` ("No such file or directory", "no sound in the
// file", the decoder's own text). A file without a single frame counts as a failure.
bool decodeFile(const char *path, Pcm &pcm, std::string &error);

// The parts of decodeFile, one per decoder; same contract, for a file known to exist.
bool decodeMpeg(const char *path, Pcm &pcm, std::string &error);
// `isMpeg` is set when libsndfile recognises an MPEG file, which decodeMpeg reads better.
bool decodeSndfile(const char *path, Pcm &pcm, std::string &error, bool &isMpeg);

} // namespace audio
