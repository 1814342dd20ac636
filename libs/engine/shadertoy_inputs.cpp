// Shadertoy's inputs of one program; see shadertoy_inputs.h.
#include "engine/shadertoy_inputs.h"

#include <chrono>
#include <ctime>
#include <string>

// Inputs the program does not use get -1, which `set` and `channel` rely on. Calling this again
// for another program replaces every location.
void ShadertoyInputs::find(GLuint program) {
  const auto at = [program](const char *name) { return glGetUniformLocation(program, name); };
  resolution = at("iResolution");
  time = at("iTime");
  timeDelta = at("iTimeDelta");
  frame = at("iFrame");
  frameRate = at("iFrameRate");
  mouse = at("iMouse");
  date = at("iDate");
  sampleRate = at("iSampleRate");
  channelResolution = at("iChannelResolution");
  channelTime = at("iChannelTime");
  for (int i = 0; i < 4; ++i)
    channels[i] = at(("iChannel" + std::to_string(i)).c_str());
}

// glUniform calls write to the program in use, so that must be the one given to `find`; locations
// of another program would hit the wrong uniforms.
void ShadertoyInputs::set(const ShadertoyValues &values) const {
  // A location of -1 is ignored by OpenGL, so a program without an input costs a call.
  glUniform3fv(resolution, 1, values.resolution.data());
  glUniform1f(time, values.time);
  glUniform1f(timeDelta, values.timeDelta);
  glUniform1i(frame, values.frame);
  glUniform1f(frameRate, values.frameRate);
  glUniform4fv(mouse, 1, values.mouse.data());
  glUniform4fv(date, 1, values.date.data());
  glUniform1f(sampleRate, values.sampleRate);
  // The nested arrays lie back to back, so the first one's pointer reaches all four vec3 values.
  glUniform3fv(channelResolution, 4, values.channelResolution[0].data());
  glUniform1fv(channelTime, 4, values.channelTime.data());
}

std::array<float, 4> localDate() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // localtime_r fills the caller's own `local` instead of a buffer shared between threads.
  localtime_r(&seconds, &local);
  const double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
  // tm_year counts from 1900, while tm_mon already counts from 0 as iDate does. At 13:05:07.25 the
  // last value is 47107.25.
  return {float(local.tm_year + 1900), float(local.tm_mon), float(local.tm_mday),
          float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction)};
}

// A frame at 90.5 seconds gives {2000, 0, 1, 90.5}; times beyond a day keep counting and the date
// stays.
std::array<float, 4> exportDate(double time) { return {2000.0f, 0.0f, 1.0f, float(time)}; }
