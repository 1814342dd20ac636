// The rate in a sound file's header; see sound_header.h. Every field is read through the
// little-endian helper after its bounds are checked.
#include "sound_header/sound_header.h"

#include <cstring>

namespace sound_header {

namespace {

bool has(const uint8_t *data, std::size_t size, std::size_t at, const char *tag) {
  const std::size_t length = std::strlen(tag);
  return at <= size && size - at >= length && std::memcmp(data + at, tag, length) == 0;
}

uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The first packet of an Ogg stream's first page: Vorbis's identification header or Opus's.
uint32_t oggRate(const uint8_t *data, std::size_t size) {
  if (size < 27)
    return 0;
  const std::size_t packet = 27 + std::size_t(data[26]);
  if (has(data, size, packet, "\x01vorbis"))
    return packet + 16 <= size ? le32(data + packet + 12) : 0;
  if (has(data, size, packet, "OpusHead"))
    return 48000;
  return 0;
}

// STREAMINFO, the first metadata block: 20 bits of rate after 10 bytes of block sizes.
uint32_t flacRate(const uint8_t *data, std::size_t size) {
  if (size < 21 || (data[4] & 0x7f) != 0)
    return 0;
  return uint32_t(data[18]) << 12 | uint32_t(data[19]) << 4 | uint32_t(data[20]) >> 4;
}

// The "fmt " chunk among the RIFF chunks: the rate follows the format and the channels.
uint32_t wavRate(const uint8_t *data, std::size_t size) {
  std::size_t at = 12;
  while (at <= size && size - at >= 8) {
    const uint32_t length = le32(data + at + 4);
    if (has(data, size, at, "fmt "))
      return length >= 8 && size - at - 8 >= 8 ? le32(data + at + 12) : 0;
    // Chunks are padded to an even length.
    const uint64_t next = uint64_t(at) + 8 + length + (length & 1);
    if (next > size)
      return 0;
    at = std::size_t(next);
  }
  return 0;
}

// The first MPEG audio frame header, after an ID3v2 tag if there is one.
uint32_t mp3Rate(const uint8_t *data, std::size_t size) {
  std::size_t at = 0;
  if (has(data, size, 0, "ID3") && size >= 10) {
    // A sync-safe size: 7 bits a byte.
    const uint32_t tag = uint32_t(data[6] & 0x7f) << 21 | uint32_t(data[7] & 0x7f) << 14 |
                         uint32_t(data[8] & 0x7f) << 7 | uint32_t(data[9] & 0x7f);
    at = 10 + std::size_t(tag) + ((data[5] & 0x10) ? 10 : 0);
  }
  static const uint32_t rates[4][3] = {{11025, 12000, 8000}, // MPEG 2.5
                                       {0, 0, 0},            // reserved
                                       {22050, 24000, 16000}, // MPEG 2
                                       {44100, 48000, 32000}}; // MPEG 1
  // A frame sync within the first 64 KiB after the tag.
  for (std::size_t end = at + 65536; at + 4 <= size && at < end; ++at) {
    const uint8_t b1 = data[at + 1], b2 = data[at + 2];
    if (data[at] != 0xff || (b1 & 0xe0) != 0xe0)
      continue;
    const int version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3, rate = (b2 >> 2) & 3;
    if (version == 1 || layer == 0 || rate == 3 || (b2 >> 4) == 15)
      continue;
    return rates[version][rate];
  }
  return 0;
}

} // namespace

uint32_t sampleRate(const uint8_t *data, std::size_t size) {
  if (data == nullptr)
    return 0;
  uint32_t rate = 0;
  if (has(data, size, 0, "OggS"))
    rate = oggRate(data, size);
  else if (has(data, size, 0, "fLaC"))
    rate = flacRate(data, size);
  else if ((has(data, size, 0, "RIFF") || has(data, size, 0, "RF64")) && has(data, size, 8, "WAVE"))
    rate = wavRate(data, size);
  else
    rate = mp3Rate(data, size);
  // No decoder takes rates beyond these.
  return rate >= 1000 && rate <= 768000 ? rate : 0;
}

} // namespace sound_header
