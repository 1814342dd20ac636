// Byte helpers for tests and benchmarks: the 32-bit little- and big-endian fields of track
// files and of the editor link, written to and read from plain byte vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

inline void put32le(Bytes &out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(uint8_t(v >> shift));
}

inline void put32be(Bytes &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

// The caller checks that four bytes are there.
inline uint32_t get32le(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t get32be(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline float bitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline Bytes be32(uint32_t v) {
  Bytes out;
  put32be(out, v);
  return out;
}

inline Bytes le32(uint32_t v) {
  Bytes out;
  put32le(out, v);
  return out;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

inline std::string textOf(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace test_support
