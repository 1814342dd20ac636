// What the player sends the frame trial and what the trial answers, as bytes on the socket
// between them. A request is "SSFT", a 32-bit length of the rest, then the rest: the version,
// the pass count, each pass's program and then the picture's (size, format, both sources,
// uniforms with their types, samplers); every number little-endian, floats as their IEEE-754
// bits, every size checked against a cap before it is trusted, a pass's format against the
// formats there are. The answers are single bytes, the failure with its text.
#pragma once

#include "frame_inputs/frame_inputs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace frame_trial {

// One frame to try, as the engine publishes it (frame_inputs.h): the context's version, then
// each program with its size, format, sources as compiled, uniforms and samplers, the
// passes in order before the picture. No image is bound in the trial.
using Request = frame_inputs::Frame;
using Program = frame_inputs::Program;
using Uniform = frame_inputs::Uniform;
using Sampler = frame_inputs::Sampler;

// Caps on what a request may hold; a request beyond them is refused whole.
constexpr std::size_t MAX_SOURCE = 4u << 20;  // bytes per shader, as the player reads them
constexpr std::size_t MAX_NAME = 256;         // bytes per uniform or sampler name
constexpr std::size_t MAX_ENTRIES = 4096;     // uniforms, and samplers, per program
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
