// The spectrum texture's upload and binding; see spectrum_texture.h. The sampler's value lives
// in the program object, so it is set once per build; the binding is made every frame because
// the unit may be used by others between frames.
#include "spectrum_texture.h"

#include "shader.h"
#include "state.h"

void SpectrumTexture::follow(uint32_t stream) {
  streamSamples.follow(stream);
  follow(streamSamples);
}

void SpectrumTexture::follow(const spectrum::SampleSource &source) {
  samples = &source;
  analyser.forget();
  anyUploaded = false;
}

void SpectrumTexture::findSampler() {
  location = -1;
  if (program == 0)
    return;
  const std::size_t images = texturesInUse();
  for (std::size_t i = 0; i < images; ++i)
    if (textures.entries[i].name == "spectrum")
      return; // the author's own image wins
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  if (GLint(images) >= units)
    return;
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE)
    return;
  location = glGetUniformLocation(program, "spectrum");
  if (location < 0)
    return;
  samplerUnit = GLint(images);
  glUseProgram(program);
  glUniform1i(location, samplerUnit);
  glUseProgram(0);
}

void SpectrumTexture::prepare(double time, unsigned build) {
  if (build != seenBuild) {
    seenBuild = build;
    findSampler();
  }
  if (location < 0)
    return;
  glActiveTexture(GLenum(GL_TEXTURE0 + samplerUnit));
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
  location = -1;
  seenBuild = ~0u;
  anyUploaded = false;
}
