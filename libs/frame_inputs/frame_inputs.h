// A frame's inputs as data: for each program a frame draws (the passes, then the picture) its
// sources as they are compiled, its target's size and format, every uniform with its type and
// value, and the samplers' units. The engine draws from these values and hands the same data
// to the frame trial, which sets them by name; the built-in inputs are one table here, so a
// new one is one row. No OpenGL here: the values are plain numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace frame_inputs {

// The GLSL types of the inputs. An int travels as a float (exact below 2^24 frames).
enum class Type : uint32_t { FLOAT = 0, INT = 1, VEC2 = 2, VEC3 = 3, VEC4 = 4, FLOAT4 = 5, VEC3X4 = 6 };
constexpr uint32_t TYPES = 7;
// The floats a value of `type` holds: 1, 1, 2, 3, 4, 4 (float[4]), 12 (vec3[4]).
std::size_t components(Type type);

struct Uniform {
  std::string name;
  Type type = Type::FLOAT;
  std::vector<float> values; // components(type) of them
};

struct Sampler {
  std::string name;
  uint32_t unit = 0;
};

// One program's draw. `format` is the GL internal format of a pass's target (one of
// passFormats' in gl_build.h), 0 for the picture.
struct Program {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t format = 0;
  std::string vertex;
  std::string fragment;
  std::vector<Uniform> uniforms;
  std::vector<Sampler> samplers;
};

// One frame: the context's version, then the programs in the order they draw.
struct Frame {
  uint32_t major = 3;
  uint32_t minor = 3;
  std::vector<Program> passes;
  Program picture;
};

// What the built-in inputs of one program's draw are made from.
struct FrameState {
  double time = 0;
  float timeDelta = 0;
  int frame = 0;
  float frameRate = 0;
  std::array<float, 4> mouse{};
  std::array<float, 4> date{};
  float sampleRate = 0;
  // The size of what the program draws into.
  int width = 0;
  int height = 0;
  std::array<std::array<float, 3>, 4> channelResolution{};
  std::array<float, 4> channelTime{};
  // The cube face a Cubemap A pass draws, 0 to 5 (+x, -x, +y, -y, +z, -z).
  int face = 0;
};

// A built-in input: its name in the shader, its type, and its value for a draw.
struct BuiltIn {
  const char *name;
  Type type;
  void (*value)(const FrameState &state, float *out);
};

// Every built-in input: the system's own (`time`, `resolution`, `frame`) and Shadertoy's.
const std::vector<BuiltIn> &builtIns();

// The built-in inputs' values for a draw, in builtIns' order.
std::vector<Uniform> builtInValues(const FrameState &state);

} // namespace frame_inputs
