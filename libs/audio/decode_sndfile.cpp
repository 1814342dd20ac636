// WAV, FLAC and Ogg Vorbis through libsndfile. The file is read strictly front to back:
// libsndfile's seeking in Ogg files is not to be trusted, and a front-to-back decode needs none.
// Its header gives the exact length before any decoding.
#include "audio/decode.h"

#include "platform/files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace audio {

const char *const kUnknownFormat = "not a sound file of a known format (MP3, WAV, FLAC, Ogg Vorbis)";

namespace {

class SndfileDecoder : public Decoder {
public:
  SndfileDecoder(SNDFILE *file, int fd) : file(file), fd(fd) {}
  ~SndfileDecoder() override {
    sf_close(file);
    platform::closeFile(fd);
  }

  size_t read(int16_t *out, size_t count) override {
    // Read as floats and converted here: libsndfile's own float-to-integer reading either
    // truncates float files to silence or scales them to their peak. Integer files come
    // back as sample / 32768, which the conversion below turns back exactly.
    const size_t piece = 4096;
    if (floats.size() < piece * channels)
      floats.resize(piece * channels);
    size_t done = 0;
    while (done < count) {
      sf_count_t got = sf_readf_float(file, floats.data(), sf_count_t(std::min(piece, count - done)));
      if (got <= 0)
        break;
      int16_t *to = out + done * channels;
      for (size_t i = 0; i < size_t(got) * channels; ++i)
        to[i] = int16_t(std::clamp(std::lrint(double(floats[i]) * 32768.0), -32768L, 32767L));
      done += size_t(got);
    }
    if (done == 0 && sf_error(file))
      failure = sf_strerror(file);
    return done;
  }

private:
  SNDFILE *file;
  int fd;
  std::vector<float> floats;
};

} // namespace

std::unique_ptr<Decoder> openSndfile(int fd, std::string &error, bool &isMpeg) {
  isMpeg = false;
  SF_INFO info = {};
  // The descriptor stays ours: the MPEG path may still need it.
  SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!file) {
    error = sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT ? kUnknownFormat : sf_strerror(nullptr);
    return nullptr;
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    isMpeg = true;
    sf_close(file);
    error = "MPEG file";
    return nullptr;
  }
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 768000) {
    error = "unsupported layout: " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz";
    sf_close(file);
    return nullptr;
  }
  auto decoder = std::make_unique<SndfileDecoder>(file, fd);
  decoder->rate = uint32_t(info.samplerate);
  decoder->channels = uint32_t(info.channels);
  // SF_COUNT_MAX (or nothing) when the header does not tell the length.
  decoder->frames = info.frames > 0 && info.frames < SF_COUNT_MAX ? uint64_t(info.frames) : 0;
  return decoder;
}

} // namespace audio
