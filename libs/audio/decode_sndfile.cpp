// WAV, FLAC and Ogg Vorbis through libsndfile. The file is read strictly front to back:
// libsndfile's seeking in Ogg files is not to be trusted, and a front-to-back decode needs none.
// Its header gives the exact length before any decoding. libsndfile reads through callbacks
// on the descriptor, which stays ours: given the descriptor itself, it closes it when the file
// is not one it opens (its flag to leave it open is set only on success), and on Windows it
// would work on the system's handle beneath the C runtime's descriptor.
#include "audio/decode.h"

#include "platform/files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace audio {

const char *const kUnknownFormat = "not a sound file of a known format (MP3, WAV, FLAC, Ogg Vorbis)";

namespace {

// The file as libsndfile reads it: the descriptor, its size and a position of its own.
struct Source {
  int fd = -1;
  sf_count_t size = 0;
  sf_count_t position = 0;
};

sf_count_t sourceLength(void *data) { return static_cast<Source *>(data)->size; }

sf_count_t sourceSeek(sf_count_t offset, int whence, void *data) {
  Source &source = *static_cast<Source *>(data);
  const sf_count_t from = whence == SEEK_CUR ? source.position
                          : whence == SEEK_END ? source.size
                                               : 0;
  if ((offset > 0 && from > SF_COUNT_MAX - offset) || from + offset < 0)
    return -1;
  source.position = from + offset;
  return source.position;
}

// Whole reads but at the end: libsndfile takes a short read for the end of the file.
sf_count_t sourceRead(void *into, sf_count_t count, void *data) {
  Source &source = *static_cast<Source *>(data);
  sf_count_t done = 0;
  while (done < count) {
    const long got = platform::readAt(source.fd, static_cast<char *>(into) + done,
                                      std::size_t(count - done), std::uint64_t(source.position));
    if (got <= 0)
      break;
    done += got;
    source.position += got;
  }
  return done;
}

sf_count_t sourceWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t sourceTell(void *data) { return static_cast<Source *>(data)->position; }

class SndfileDecoder : public Decoder {
public:
  SndfileDecoder(SNDFILE *file, std::unique_ptr<Source> source)
      : file(file), source(std::move(source)) {}
  ~SndfileDecoder() override {
    sf_close(file);
    platform::closeFile(source->fd);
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
  std::unique_ptr<Source> source; // where libsndfile reads, as long as the file is open
  std::vector<float> floats;
};

} // namespace

std::unique_ptr<Decoder> openSndfile(int fd, std::string &error, bool &isMpeg) {
  isMpeg = false;
  SF_INFO info = {};
  // The descriptor stays ours, whatever libsndfile makes of the file: the MPEG path may still
  // need it.
  platform::FileStatus status;
  if (!platform::descriptorStatus(fd, status) || status.size > uint64_t(SF_COUNT_MAX)) {
    error = "cannot read the file's size";
    return nullptr;
  }
  auto source = std::make_unique<Source>();
  source->fd = fd;
  source->size = sf_count_t(status.size);
  SF_VIRTUAL_IO calls = {sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
  SNDFILE *file = sf_open_virtual(&calls, SFM_READ, &info, source.get());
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
  auto decoder = std::make_unique<SndfileDecoder>(file, std::move(source));
  decoder->rate = uint32_t(info.samplerate);
  decoder->channels = uint32_t(info.channels);
  // SF_COUNT_MAX (or nothing) when the header does not tell the length.
  decoder->frames = info.frames > 0 && info.frames < SF_COUNT_MAX ? uint64_t(info.frames) : 0;
  return decoder;
}

} // namespace audio
