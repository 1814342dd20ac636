// MP3 (MPEG audio layers 1 to 3) through libmpg123. The whole file is decoded, so the length
// is exact even for VBR files without a header frame, and gapless decoding drops the
// encoder's padding at both ends where the header frame records it.
#include "audio/decode.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

namespace audio {
namespace {

// Closes the handle on every path out of decodeMpeg.
struct Handle {
  mpg123_handle *mh = nullptr;
  bool open = false;
  ~Handle() {
    if (open)
      mpg123_close(mh);
    if (mh)
      mpg123_delete(mh);
  }
};

std::string reason(mpg123_handle *mh) { return std::string("mp3: ") + mpg123_strerror(mh); }

} // namespace

bool decodeMpeg(const char *path, Pcm &pcm, std::string &error) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });

  Handle h;
  int status = MPG123_OK;
  h.mh = mpg123_new(nullptr, &status);
  if (!h.mh) {
    error = std::string("mp3: ") + mpg123_plain_strerror(status);
    return false;
  }
  // QUIET: the library would otherwise print its notes on damaged frames to standard error.
  mpg123_param(h.mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // 16-bit output at the file's own rate and channel count, whatever they are.
  mpg123_format_none(h.mh);
  const long *rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(h.mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  if (mpg123_open(h.mh, path) != MPG123_OK) {
    error = reason(h.mh);
    return false;
  }
  h.open = true;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(h.mh, &rate, &channels, &encoding) != MPG123_OK) {
    error = reason(h.mh);
    return false;
  }
  if (channels < 1 || channels > 2 || rate < 1 || encoding != MPG123_ENC_SIGNED_16) {
    error = "mp3: unsupported output format";
    return false;
  }

  const size_t frameBytes = size_t(channels) * sizeof(int16_t);
  const size_t slack = 4608; // frames: a few MPEG frames beyond the scanned length
  // Only a size hint: without a scan an untagged VBR file's length is estimated, and the
  // buffer simply grows; the length of the stream is what the decoder delivered.
  off_t length = mpg123_length(h.mh);
  SampleBuffer samples;
  if (!samples.reserve(((length > 0 ? size_t(length) : 0) + slack) * size_t(channels))) {
    error = "out of memory";
    return false;
  }
  size_t frames = 0;
  int idleReads = 0; // a damaged stream must not keep us reading nothing forever
  for (;;) {
    if (samples.capacity() / size_t(channels) - frames < 1152 &&
        !samples.reserve((frames + frames / 2 + slack) * size_t(channels))) {
      error = "out of memory";
      return false;
    }
    size_t done = 0;
    status = mpg123_read(h.mh, samples.data() + frames * size_t(channels),
                         (samples.capacity() / size_t(channels) - frames) * frameBytes, &done);
    frames += done / frameBytes;
    idleReads = done ? 0 : idleReads + 1;
    if (status == MPG123_DONE || idleReads > 1000)
      break;
    if (status == MPG123_NEW_FORMAT) {
      long newRate = 0;
      int newChannels = 0;
      mpg123_getformat(h.mh, &newRate, &newChannels, &encoding);
      if (newRate != rate || newChannels != channels) {
        error = "mp3: the sample format changes within the file";
        return false;
      }
      continue;
    }
    if (status != MPG123_OK) {
      error = reason(h.mh);
      return false;
    }
  }
  samples.finish(frames * size_t(channels));
  pcm.samples = std::move(samples);
  pcm.rate = uint32_t(rate);
  pcm.channels = uint32_t(channels);
  pcm.frames = frames;
  return true;
}

} // namespace audio
