// Shadertoy's inputs for one program: where a wrapped Shadertoy shader declares them, and their
// values for one draw. Programs that are no Shadertoy shaders find none and set nothing.
// Needs a current OpenGL context with its entry points loaded.
#pragma once

#include <GL/glew.h>

#include <array>

// The values one draw sets. Channels without a texture have resolution 0 and time 0.
struct ShadertoyValues {
  std::array<float, 3> resolution{};
  float time = 0;
  float timeDelta = 0;
  int frame = 0;
  float frameRate = 0;
  std::array<float, 4> mouse{};
  std::array<float, 4> date{};
  float sampleRate = 0;
  std::array<std::array<float, 3>, 4> channelResolution{};
  std::array<float, 4> channelTime{};
};

class ShadertoyInputs {
public:
  // Looks up every input in the linked `program`.
  void find(GLuint program);
  // Sets the inputs found on the program in use. The samplers iChannel0..3 are set apart,
  // with the units the channels' textures are bound on (see channel()).
  void set(const ShadertoyValues &values) const;
  // The location of iChannel`index`, or -1 when the program does not sample it.
  GLint channel(int index) const { return channels[index]; }

private:
  GLint resolution = -1, time = -1, timeDelta = -1, frame = -1, frameRate = -1, mouse = -1,
        date = -1, sampleRate = -1, channelResolution = -1, channelTime = -1;
  std::array<GLint, 4> channels{-1, -1, -1, -1};
};

// Shadertoy's iDate: the year, the month counted from 0, the day of the month, and the seconds
// since midnight, for the local time now.
std::array<float, 4> localDate();
// iDate in an export, where nothing may depend on when it runs: 1 January 2000, the seconds of
// the day being the frame's time.
std::array<float, 4> exportDate(double time);
