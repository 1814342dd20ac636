// The built-in inputs' table; see frame_inputs.h.
#include "frame_inputs/frame_inputs.h"

namespace frame_inputs {

// Turns the state of one draw into named, typed arrays of floats. Each row of the table pairs a
// shader name and a type with a function that writes the value through a bare pointer;
// builtInValues walks the rows and sizes each array with components() before the row's function
// fills it. Nothing checks what a row writes, so it must write exactly as many floats as its type
// has.
std::size_t components(Type type) {
  switch (type) {
  case Type::FLOAT:
  case Type::INT:
    return 1;
  case Type::VEC2:
    return 2;
  case Type::VEC3:
    return 3;
  case Type::VEC4:
  case Type::FLOAT4:
    return 4;
  case Type::VEC3X4:
    return 12;
  }
  // Reached only by a number cast to Type that matches no enumerator; loops over the components
  // then do not run.
  return 0;
}

namespace {

void copy(const float *from, std::size_t count, float *out) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = from[i];
}

} // namespace

const std::vector<BuiltIn> &builtIns() {
  // Built once, at the first call, and shared by later ones. The lambdas capture nothing, which
  // lets them convert to BuiltIn's plain function pointers.
  static const std::vector<BuiltIn> table = {
      // The system's own.
      {"time", Type::FLOAT, [](const FrameState &s, float *o) { o[0] = float(s.time); }},
      {"resolution", Type::VEC2,
       [](const FrameState &s, float *o) {
         o[0] = float(s.width);
         o[1] = float(s.height);
       }},
      {"frame", Type::INT, [](const FrameState &s, float *o) { o[0] = float(s.frame); }},
      // Shadertoy's.
      {"iResolution", Type::VEC3,
       [](const FrameState &s, float *o) {
         o[0] = float(s.width);
         o[1] = float(s.height);
         o[2] = 1.0f;
       }},
      {"iTime", Type::FLOAT, [](const FrameState &s, float *o) { o[0] = float(s.time); }},
      {"iTimeDelta", Type::FLOAT, [](const FrameState &s, float *o) { o[0] = s.timeDelta; }},
      {"iFrame", Type::INT, [](const FrameState &s, float *o) { o[0] = float(s.frame); }},
      {"iFrameRate", Type::FLOAT, [](const FrameState &s, float *o) { o[0] = s.frameRate; }},
      {"iMouse", Type::VEC4, [](const FrameState &s, float *o) { copy(s.mouse.data(), 4, o); }},
      {"iDate", Type::VEC4, [](const FrameState &s, float *o) { copy(s.date.data(), 4, o); }},
      {"iSampleRate", Type::FLOAT, [](const FrameState &s, float *o) { o[0] = s.sampleRate; }},
      {"iChannelResolution", Type::VEC3X4,
       [](const FrameState &s, float *o) {
         // Packed without padding: channel 2 fills o[6] to o[8], and channel 3 ends at o[11], the
         // last of the 12 floats.
         for (std::size_t c = 0; c < 4; ++c)
           copy(s.channelResolution[c].data(), 3, o + 3 * c);
       }},
      {"iChannelTime", Type::FLOAT4,
       [](const FrameState &s, float *o) { copy(s.channelTime.data(), 4, o); }},
      // The face a wrapped Cubemap A tab draws.
      {"shadertoyCubeFace", Type::INT, [](const FrameState &s, float *o) { o[0] = float(s.face); }},
  };
  return table;
}

std::vector<Uniform> builtInValues(const FrameState &state) {
  std::vector<Uniform> values;
  for (const BuiltIn &input : builtIns()) {
    Uniform uniform{input.name, input.type, std::vector<float>(components(input.type))};
    input.value(state, uniform.values.data());
    values.push_back(std::move(uniform));
  }
  return values;
}

} // namespace frame_inputs
