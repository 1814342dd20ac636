// The spectrum texture's upload and binding; see spectrum_texture.h. The sampler's value lives
// in the program object, so the engine sets it once per build; the binding is made every
// frame because the unit may be used by others between frames.
#include "engine/spectrum_texture.h"

void SpectrumTexture::follow(uint32_t stream) {
  streamSamples.follow(stream);
  follow(streamSamples);
}

void SpectrumTexture::follow(const spectrum::SampleSource &source) {
  samples = &source;
  analyser.forget();
  anyUploaded = false;
}

void SpectrumTexture::prepare(double time, GLint unit) {
  if (unit < 0)
    return;
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  if (ring[0] == 0) {
    glGenTextures(GLsizei(ring.size()), ring.data());
    for (GLuint texture : ring) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, spectrum::WIDTH, spectrum::HEIGHT, 0, GL_RED,
                   GL_UNSIGNED_BYTE, nullptr);
    }
    anyUploaded = false;
  }
  const int64_t analysis = spectrum::analysisAt(time);
  if (!anyUploaded || analysis != uploaded) {
    const spectrum::Picture &picture = analyser.pictureAt(time, *samples);
    current = (current + 1) % ring.size();
    glBindTexture(GL_TEXTURE_2D, ring[current]);
    // Rows of 512 bytes meet any unpack alignment.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, spectrum::WIDTH, spectrum::HEIGHT, GL_RED,
                    GL_UNSIGNED_BYTE, picture.data());
    uploaded = analysis;
    anyUploaded = true;
  }
  glBindTexture(GL_TEXTURE_2D, ring[current]);
}

void SpectrumTexture::release() {
  if (ring[0] != 0)
    glDeleteTextures(GLsizei(ring.size()), ring.data());
  ring.fill(0);
  anyUploaded = false;
}
