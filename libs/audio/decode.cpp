// Choosing the decoder for a sound file: libsndfile recognises WAV, FLAC and Ogg by their
// headers; MP3, which has none worth the name, goes to libmpg123. The file is checked first,
// so a FIFO, a device or an empty or foreign file is named for what it is. The descriptor is
// binary on every platform: the MPEG decoder decodes nothing from a text-mode one.
#include "audio/decode.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace audio {
namespace {

// An ID3v2 tag or an MPEG audio frame sync (eleven set bits) at the very start.
bool startsLikeMpeg(const unsigned char *head, size_t size) {
  if (size >= 3 && std::memcmp(head, "ID3", 3) == 0)
    return true;
  return size >= 2 && head[0] == 0xff && (head[1] & 0xe0) == 0xe0;
}

std::string gibibytes(uint64_t bytes) { return std::to_string(bytes >> 30) + " GiB"; }

// Opens `path` for reading if it is a regular file of a size we take; -1 with the reason.
int openRegularFile(const char *path, std::string &error) {
  // Opening a FIFO for reading must not wait for a writer forever (platform/files.h).
  int fd = platform::openForReading(path);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  platform::FileStatus info;
  if (!platform::descriptorStatus(fd, info) || info.kind != platform::FileKind::Regular) {
    error = info.kind == platform::FileKind::Directory ? "a directory, not a sound file"
                                                       : "not a regular file";
    platform::closeFile(fd);
    return -1;
  }
  if (info.size == 0) {
    error = "empty file";
    platform::closeFile(fd);
    return -1;
  }
  if (info.size > kMaxFileBytes) {
    error = "larger than the " + gibibytes(kMaxFileBytes) + " a sound file may have";
    platform::closeFile(fd);
    return -1;
  }
  return fd;
}

} // namespace

std::unique_ptr<Decoder> openDecoder(const char *path, std::string &error) {
  int fd = openRegularFile(path, error);
  if (fd < 0)
    return nullptr;
  unsigned char head[4] = {};
  const long got = platform::readAt(fd, head, sizeof head, 0);

  std::unique_ptr<Decoder> decoder;
  try {
    bool isMpeg = false;
    std::string sndfileError;
    decoder = openSndfile(fd, sndfileError, isMpeg);
    if (!decoder && (isMpeg || startsLikeMpeg(head, got > 0 ? size_t(got) : 0))) {
      platform::rewind(fd);
      decoder = openMpeg(fd, error);
    } else if (!decoder) {
      error = sndfileError;
    }
  } catch (const std::bad_alloc &) {
    decoder.reset();
    error = "out of memory";
  }
  if (!decoder) {
    platform::closeFile(fd);
    return nullptr;
  }
  if (decoder->frames > kMaxDecodedBytes / 2 / decoder->channels) {
    error = "its sound would take more than " + gibibytes(kMaxDecodedBytes) + " decoded";
    return nullptr;
  }
  return decoder;
}

bool decodeFile(const char *path, Pcm &pcm, std::string &error) {
  pcm = Pcm();
  std::unique_ptr<Decoder> decoder = openDecoder(path, error);
  if (!decoder)
    return false;
  const size_t channels = decoder->channels;
  const size_t piece = 8192;
  // The announced length is only the first reservation: the buffer grows if more arrives.
  SampleBuffer samples;
  size_t frames = 0;
  for (;;) {
    if ((frames + piece) * channels > samples.capacity()) {
      size_t wanted = std::max<size_t>(size_t(decoder->frames) + piece, frames + frames / 2 + piece);
      if (wanted * channels * 2 > kMaxDecodedBytes || !samples.reserve(wanted * channels)) {
        error = "out of memory";
        return false;
      }
    }
    size_t got = decoder->read(samples.data() + frames * channels, piece);
    if (got == 0)
      break;
    frames += got;
  }
  if (!decoder->error().empty()) {
    error = decoder->error();
    return false;
  }
  if (frames == 0) {
    error = "no sound in the file";
    return false;
  }
  samples.finish(frames * channels);
  pcm.samples = std::move(samples);
  pcm.rate = decoder->rate;
  pcm.channels = decoder->channels;
  pcm.frames = frames;
  return true;
}

bool decodeFileMono(const char *path, std::vector<float> &samples, uint32_t &rate,
                    std::string &error) {
  Pcm pcm;
  if (!decodeFile(path, pcm, error))
    return false;
  samples.assign(size_t(pcm.frames), 0.0f);
  const int16_t *in = pcm.samples.data();
  const float scale = 1.0f / (32768.0f * float(pcm.channels));
  for (size_t i = 0; i < samples.size(); ++i) {
    int32_t sum = 0;
    for (uint32_t c = 0; c < pcm.channels; ++c)
      sum += in[i * pcm.channels + c];
    samples[i] = float(sum) * scale;
  }
  rate = pcm.rate;
  return true;
}

} // namespace audio
