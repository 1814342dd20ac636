// The `spectrum` sampler: the soundtrack's spectrum and waveform (libs/spectrum) as a 512 x 2
// single-channel texture, on the unit after the images, for shaders that declare
// `uniform sampler2D spectrum;`. An image asset named `spectrum` keeps the name. Both modes.
#pragma once

#include "engine/soundtrack_samples.h"
#include "spectrum/spectrum.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>

class SpectrumTexture {
public:
  // Reads the samples of the audio layer's `stream` (0: silence): the player's soundtrack.
  void follow(uint32_t stream);
  // Reads `source`, which must outlive its use here: the exporter's decoded soundtrack.
  void follow(const spectrum::SampleSource &source);

  // Before a frame whose pipeline samples the texture on `unit` (-1: it does not): uploads
  // the picture of `time` (if its analysis changed) and binds it there. Costs nothing for a
  // program without the sampler.
  void prepare(double time, GLint unit);

  // The texture prepare() last bound (0 before the first).
  GLuint texture() const { return ring[current]; }

  // Releases the texture; the context that made it must be current when there is one.
  void release();

private:
  DezuDozore::SoundtrackSamples streamSamples;
  const spectrum::SampleSource *samples = &streamSamples;
  spectrum::Analyser analyser;
  // Each new picture goes to the next texture of the ring, never to one that a frame still
  // in flight samples: writing that one would make the driver wait for the frame.
  std::array<GLuint, 3> ring{};
  std::size_t current = 0;
  int64_t uploaded = -1;
  bool anyUploaded = false;
};
