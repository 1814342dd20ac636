// Decoding a whole sound file into memory: 16-bit interleaved frames at the file's own rate.
// MP3 goes through libmpg123 (gapless, exact length); WAV, FLAC and Ogg Vorbis through
// libsndfile, read front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace audio {

// Memory for decoded samples, mapped straight from the kernel: nothing is zero-filled ahead
// of the decoder, growing moves page tables rather than copying, and huge pages are asked
// for, since faulting in a soundtrack 4 KiB at a time costs more than decoding it.
class SampleBuffer {
public:
  SampleBuffer() = default;
  ~SampleBuffer();
  SampleBuffer(SampleBuffer &&other) noexcept;
  SampleBuffer &operator=(SampleBuffer &&other) noexcept;
  SampleBuffer(const SampleBuffer &) = delete;
  SampleBuffer &operator=(const SampleBuffer &) = delete;

  // Room for at least `samples`, keeping what is there. False when memory runs out.
  bool reserve(size_t samples);
  size_t capacity() const { return bytes / sizeof(int16_t); }
  // The first `samples` (at most the capacity) are the content; the rest is given back.
  void finish(size_t samples);

  int16_t *data() { return base; }
  const int16_t *data() const { return base; }
  size_t size() const { return count; }

private:
  int16_t *base = nullptr;
  size_t bytes = 0;
  size_t count = 0;
};

struct Pcm {
  SampleBuffer samples;         // frames × channels, interleaved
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
