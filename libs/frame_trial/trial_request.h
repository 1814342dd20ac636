// What the player sends the frame trial and what the trial answers, as bytes on the socket
// between them. A request is "SSFT", a 32-bit length of the rest, then the rest; every number
// little-endian, floats as their IEEE-754 bits, every size checked against a cap before it is
// trusted. The answers are single bytes, the failure with its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace frame_trial {

// One uniform the frame sets besides "time" and "resolution": a float, vec2 or vec3.
struct Uniform {
  std::string name;
  std::vector<float> values; // 1 to 3
};

// A sampler and the texture unit the player gives it (no image is bound in the trial).
struct Sampler {
  std::string name;
  uint32_t unit = 0;
};

// The formats a render pass draws into.
enum class PassFormat : uint32_t { RGBA8 = 0, RGBA16F = 1, RGBA32F = 2 };

// A render pass drawn before the picture, into a target of its own size and format. Its
// fragment source is the one the engine builds (a Shadertoy-style one wrapped).
struct Pass {
  uint32_t width = 1;
  uint32_t height = 1;
  PassFormat format = PassFormat::RGBA16F;
  std::string vertex;
  std::string fragment;
};

// One frame to try: the context version, the picture's size, the frame's time and inputs, and
// the render passes drawn before it, in order.
struct Request {
  uint32_t major = 3;
  uint32_t minor = 3;
  uint32_t width = 1;
  uint32_t height = 1;
  float time = 0.0f;
  std::string vertex;
  std::string fragment;
  std::vector<Uniform> uniforms;
  std::vector<Sampler> samplers;
  std::vector<Pass> passes;
};

// Caps on what a request may hold; a request beyond them is refused whole.
constexpr std::size_t MAX_SOURCE = 4u << 20;  // bytes per shader, as the player reads them
constexpr std::size_t MAX_NAME = 256;         // bytes per uniform or sampler name
constexpr std::size_t MAX_ENTRIES = 4096;     // uniforms, and samplers
constexpr uint32_t MAX_SIDE = 32767;          // pixels per side, as the configuration allows
constexpr uint32_t MAX_UNIT = 4096;
constexpr std::size_t MAX_PASSES = 64;
// The whole request after its header: a demo whose sources are larger is used untried.
constexpr std::size_t MAX_REST = 64u << 20;

// The first four bytes of a request, and its header's size (with the length).
constexpr char MAGIC[4] = {'S', 'S', 'F', 'T'};
constexpr std::size_t HEADER = 8;

// The trial's answers: the program built (compiled and linked), the frame finished, or the
// trial failed, followed by a 32-bit length and that many bytes of text (at most MAX_TEXT).
constexpr unsigned char BUILT = 'B';
constexpr unsigned char DRAWN = 'D';
// Sent after each render pass's frame has finished, before the picture's.
constexpr unsigned char PASS_DRAWN = 'P';
constexpr unsigned char FAILED = 'F';
constexpr std::size_t MAX_TEXT = 65536;

std::vector<unsigned char> encode(const Request &request);

// The length of the rest from a request's first HEADER bytes; false (with the reason) when
// they are no request's or announce more than a request can hold.
bool restLength(const unsigned char *header, uint32_t &length, std::string &error);

// Reads the rest of a request (the bytes after the header). False with the reason when a
// field is out of its range or the bytes end early or go on past the last field; `request`
// is then left as it was.
bool decode(const unsigned char *rest, std::size_t size, Request &request, std::string &error);

// A FAILED answer with `text` (cut to MAX_TEXT bytes).
std::vector<unsigned char> failure(const std::string &text);

} // namespace frame_trial
