// Choosing the decoder for a sound file: libsndfile recognises WAV, FLAC and Ogg by their
// headers; MP3, which has none worth the name, goes to libmpg123.
#include "audio/decode.h"

#include <cerrno>
#include <cstdio>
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

} // namespace

bool decodeFile(const char *path, Pcm &pcm, std::string &error) {
  pcm = Pcm();
  // Opening it ourselves first gives the system's reason for a missing or unreadable file.
  std::FILE *file = std::fopen(path, "rb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  unsigned char head[4] = {};
  size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);

  bool ok = false;
  try {
    bool isMpeg = false;
    std::string sndfileError;
    if (decodeSndfile(path, pcm, sndfileError, isMpeg)) {
      ok = true;
    } else if (isMpeg || startsLikeMpeg(head, got)) {
      ok = decodeMpeg(path, pcm, error);
    } else {
      error = sndfileError;
    }
  } catch (const std::bad_alloc &) {
    error = "out of memory";
    ok = false;
  }
  if (ok && pcm.frames == 0) {
    error = "no sound in the file";
    ok = false;
  }
  if (!ok)
    pcm = Pcm();
  return ok;
}

} // namespace audio
