// MP3 (MPEG audio layers 1 to 3) through libmpg123. The exact length is known at open, from
// the encoder's header frame or else from a scan of the frame headers; gapless decoding drops
// the encoder's padding at both ends where the header frame records it.
#include "audio/decode.h"

#include "platform/files.h"

#include <mpg123.h>

#include <mutex>

namespace audio {
namespace {

std::string reason(mpg123_handle *mh) { return std::string("mp3: ") + mpg123_strerror(mh); }

class MpegDecoder : public Decoder {
public:
  MpegDecoder(mpg123_handle *mh, int fd) : mh(mh), fd(fd) {}
  ~MpegDecoder() override {
    mpg123_close(mh);
    mpg123_delete(mh);
    platform::closeFile(fd);
  }

  // On a failed open the descriptor goes back to the caller.
  void giveBackFd() { fd = -1; }

  size_t read(int16_t *out, size_t count) override {
    const size_t frameBytes = size_t(channels) * sizeof(int16_t);
    size_t done = 0;
    int idleReads = 0; // a damaged stream must not keep us reading nothing forever
    while (done < count && !ended) {
      size_t bytes = 0;
      int status = mpg123_read(mh, out + done * channels, (count - done) * frameBytes, &bytes);
      done += bytes / frameBytes;
      idleReads = bytes ? 0 : idleReads + 1;
      if (status == MPG123_DONE || idleReads > 1000) {
        ended = true;
      } else if (status == MPG123_NEW_FORMAT) {
        long newRate = 0;
        int newChannels = 0, encoding = 0;
        mpg123_getformat(mh, &newRate, &newChannels, &encoding);
        if (uint32_t(newRate) != rate || uint32_t(newChannels) != channels) {
          failure = "mp3: the sample format changes within the file";
          ended = true;
        }
      } else if (status != MPG123_OK) {
        failure = reason(mh);
        ended = true;
      }
    }
    return done;
  }

private:
  mpg123_handle *mh;
  int fd;
  bool ended = false;
};

} // namespace

std::unique_ptr<Decoder> openMpeg(int fd, std::string &error) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });

  int status = MPG123_OK;
  mpg123_handle *mh = mpg123_new(nullptr, &status);
  if (!mh) {
    error = std::string("mp3: ") + mpg123_plain_strerror(status);
    return nullptr;
  }
  // QUIET: the library would otherwise print its notes on damaged frames to standard error.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // 16-bit output at the file's own rate and channel count, whatever they are.
  mpg123_format_none(mh);
  const long *rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  if (mpg123_open_fd(mh, fd) != MPG123_OK) {
    error = reason(mh);
    mpg123_delete(mh);
    return nullptr;
  }
  auto decoder = std::make_unique<MpegDecoder>(mh, fd);
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) {
    error = reason(mh);
    decoder->giveBackFd();
    return nullptr;
  }
  // The encoder's header frame (read with the first frame) counts the frames and records the
  // padding: the length is exact from it. Without one, a scan of every frame header gives it,
  // at the cost of reading the file once.
  long padding = -1;
  mpg123_getstate(mh, MPG123_ENC_PADDING, &padding, nullptr);
  if (padding < 0 && mpg123_scan(mh) != MPG123_OK) {
    error = reason(mh);
    decoder->giveBackFd();
    return nullptr;
  }
  if (channels < 1 || channels > 2 || rate < 1 || encoding != MPG123_ENC_SIGNED_16) {
    error = "mp3: unsupported output format";
    decoder->giveBackFd();
    return nullptr;
  }
  off_t length = mpg123_length(mh);
  decoder->rate = uint32_t(rate);
  decoder->channels = uint32_t(channels);
  decoder->frames = length > 0 ? uint64_t(length) : 0;
  return decoder;
}

} // namespace audio
