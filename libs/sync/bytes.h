// The byte order of what crosses a file or a socket: 32-bit fields written and read byte by
// byte with explicit shifts (little-endian in track files, big-endian on the editor link), and
// a float carried as its IEEE-754 bits. Shared by the sync library and the editor's link server.
#pragma once

#include <cstdint>
#include <cstring>

// Writes v into p[0..3], least significant byte first. The caller owns four bytes at p.
inline void put32le(unsigned char *p, uint32_t v)
{
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

// Writes v into p[0..3], most significant byte first. The caller owns four bytes at p.
inline void put32be(unsigned char *p, uint32_t v)
{
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

// Reads p[0..3] as a little-endian value. The caller has checked that four bytes are there.
inline uint32_t get32le(const unsigned char *p)
{
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads p[0..1] as a little-endian value. The caller has checked that two bytes are there.
inline uint16_t get16le(const unsigned char *p)
{
  return (uint16_t)(p[0] | p[1] << 8);
}

// Reads p[0..3] as a big-endian value. The caller has checked that four bytes are there.
inline uint32_t get32be(const unsigned char *p)
{
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// A float's IEEE-754 bits, so that a value goes through a byte field unchanged (NaN payloads
// and the sign of zero included).
inline uint32_t float_bits(float f)
{
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

inline float bits_float(uint32_t u)
{
  float f;
  memcpy(&f, &u, sizeof f);
  return f;
}
