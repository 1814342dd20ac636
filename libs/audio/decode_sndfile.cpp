// WAV, FLAC and Ogg Vorbis through libsndfile. The file is read strictly front to back:
// libsndfile's seeking in Ogg files is not to be trusted, and a whole decode needs none.
#include "audio/decode.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace audio {

bool decodeSndfile(const char *path, Pcm &pcm, std::string &error, bool &isMpeg) {
  isMpeg = false;
  SF_INFO info = {};
  SNDFILE *file = sf_open(path, SFM_READ, &info);
  if (!file) {
    error = sf_strerror(nullptr);
    return false;
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    isMpeg = true;
    sf_close(file);
    error = "MPEG file";
    return false;
  }
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 768000) {
    error = "unsupported layout: " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz";
    sf_close(file);
    return false;
  }
  // Read as floats and converted here: libsndfile's own float-to-integer reading either
  // truncates float files to silence or scales them to their peak. Integer files come back as
  // sample / 32768, which the conversion below turns back exactly.
  const size_t channels = size_t(info.channels);
  // The header's frame count is only a hint for the first reservation: a damaged file may
  // claim anything, so it is capped and the buffer grows as frames actually arrive.
  const sf_count_t hintCap = sf_count_t(1) << 26;
  const size_t piece = 4096;
  SampleBuffer samples;
  if (!samples.reserve((size_t(std::clamp<sf_count_t>(info.frames, 0, hintCap)) + piece) * channels)) {
    sf_close(file);
    error = "out of memory";
    return false;
  }
  std::vector<float> read(piece * channels);
  size_t frames = 0;
  for (;;) {
    sf_count_t got = sf_readf_float(file, read.data(), sf_count_t(piece));
    if (got <= 0)
      break;
    if ((frames + piece) * channels > samples.capacity() &&
        !samples.reserve((frames + frames / 2 + piece) * channels)) {
      sf_close(file);
      error = "out of memory";
      return false;
    }
    int16_t *out = samples.data() + frames * channels;
    for (size_t i = 0; i < size_t(got) * channels; ++i)
      out[i] = int16_t(std::clamp(std::lrint(double(read[i]) * 32768.0), -32768L, 32767L));
    frames += size_t(got);
  }
  int status = sf_error(file);
  std::string reason = status ? sf_strerror(file) : "";
  sf_close(file);
  if (status) {
    error = reason;
    return false;
  }
  samples.finish(frames * channels);
  pcm.samples = std::move(samples);
  pcm.rate = uint32_t(info.samplerate);
  pcm.channels = uint32_t(info.channels);
  pcm.frames = frames;
  return true;
}

} // namespace audio
