// Decoding sound files: 16-bit interleaved frames at the file's own rate. MP3 goes through
// libmpg123 (gapless, exact length from a scan of the frame headers); WAV, FLAC and Ogg Vorbis
// through libsndfile, read front to back. A decoder is opened first, which checks the file and
// tells its format and exact length, then read piece by piece, on any one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // Room for at least `samples`, keeping what is there. False when memory runs out. Growing
  // may move the samples: never while another thread reads them.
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

// The largest sound file taken, and the most decoded memory one may ask for: an hour of
// 8 channels at 192 kHz in 16 bits is 11 GB, so 16 GiB decoded still leaves room for such
// files while refusing a header that claims more than any soundtrack.
constexpr uint64_t kMaxFileBytes = uint64_t(4) << 30;
constexpr uint64_t kMaxDecodedBytes = uint64_t(16) << 30;

// One open sound file.
class Decoder {
public:
  virtual ~Decoder() = default;
  // Decodes up to `frames` frames into `out` (room for frames × channels samples). Returns the
  // frames decoded; 0 at the end or on an error, told apart by error().
  virtual size_t read(int16_t *out, size_t frames) = 0;
  // Why the last read stopped early; empty at a clean end.
  const std::string &error() const { return failure; }

  uint32_t rate = 0;
  uint32_t channels = 0;
  // The exact length in frames, known before decoding; 0 when the file does not tell it.
  uint64_t frames = 0;

protected:
  std::string failure;
};

// Opens the sound file at `path`: only a regular file of at most kMaxFileBytes, holding a
// format we decode. On failure returns null with a short reason in `error`: the system's
// ("No such file or directory"), "not a regular file", "empty file", "larger than ...",
// "not a sound file of a known format (MP3, WAV, FLAC, Ogg Vorbis)", or the decoder's own.
std::unique_ptr<Decoder> openDecoder(const char *path, std::string &error);

// Fills `pcm` with every frame of the file at `path`, on the calling thread. On failure
// returns false, leaves `pcm` empty and puts a short reason in `error` (as openDecoder, or
// "no sound in the file" for a file without a single frame).
bool decodeFile(const char *path, Pcm &pcm, std::string &error);

// The whole file as mono floats in [-1, 1] (the channels averaged), at its own rate: what a
// waveform view or an analysis needs. Same failures as decodeFile.
bool decodeFileMono(const char *path, std::vector<float> &samples, uint32_t &rate,
                    std::string &error);

// What a file that no decoder of ours recognises is reported as.
extern const char *const kUnknownFormat;

// The decoders behind openDecoder, for an open regular file. Each takes `fd` (its own from
// then on, closed with the decoder) or leaves it to the caller when it returns null.
std::unique_ptr<Decoder> openMpeg(int fd, std::string &error);
// `isMpeg` is set when libsndfile recognises an MPEG file, which openMpeg reads better.
std::unique_ptr<Decoder> openSndfile(int fd, std::string &error, bool &isMpeg);

} // namespace audio
