// A frame's layout taken on the engine's thread and a new build drawn once with it in another
// context (Engine::frameLayout, Engine::rehearse in engine.h; frame_layout.h). The rehearsal
// binds what a frame binds, in the frame's order (`spectrum`, the images, then each program's
// passes and channels), so that the driver's key for each program's code is the one the
// engine's own first draw of it looks up.
#include "engine/engine.h"

FrameLayout Engine::frameLayout(const ShaderSources &candidate, bool straight) const {
  FrameLayout layout;
  // The vertex stages the last frame ran to their end, as prepareToDraw asks.
  if (!running.ok() || !anyFrame || candidate.vertex != running.sources.vertex ||
      candidate.passes.size() != running.passes.size())
    return layout;
  for (std::size_t i = 0; i < candidate.passes.size(); ++i)
    if (candidate.passes[i].vertex != running.passes[i].sources.vertex)
      return layout;
  layout.usable = true;
  // The frame's size, as prepareToDraw takes it: the passes' textures are made for it.
  int width = settings->width, height = settings->height;
  if (target.ok()) {
    width = target.width();
    height = target.height();
  }
  if (straight) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
  }
  for (std::size_t unit = 0; unit < texturesInUse; ++unit)
    layout.images.push_back(textures.entries[unit].handle);
  layout.spectrumUnit = interface().spectrumUnit;
  layout.spectrum = spectrumTexture.texture();
  layout.passesDrawn = !settings->shaders.passes.empty() &&
                       passTargets.count() == settings->shaders.passes.size() &&
                       targetsWidth == width && targetsHeight == height;
  const std::size_t passCount = settings->shaders.passes.size();
  const auto passSize = [&](std::size_t pass, int &w, int &h) -> GLuint {
    if (!layout.passesDrawn || pass >= passCount)
      return 0;
    w = passTargets.width(pass);
    h = passTargets.height(pass);
    return passOutput(pass, true).texture;
  };
  // A channel of `spectrum` binds it wherever a program samples it (the build's own mark).
  const bool spectrumReady = layout.spectrumUnit >= 0;
  frame_inputs::FrameState scratch = frameState;
  for (std::size_t i = 0; i < passCount; ++i) {
    FrameLayout::Pass pass;
    pass.output = passOutput(i, layout.passesDrawn);
    pass.drawnInto = layout.passesDrawn ? passTargets.drawnInto(i) : 0;
    if (i < passChannels.size())
      pass.channels = channelInputs(passChannels[i], spectrumReady, passSize, scratch);
    layout.passes.push_back(pass);
  }
  layout.channels = channelInputs(mainChannels, spectrumReady, passSize, scratch);
  layout.picture = target.ok() && !straight ? target.colourBuffer() : 0;
  return layout;
}

bool Engine::rehearse(const Pipeline &built, const FrameLayout &layout, const Quad &quad) {
  if (!layout.usable || !built.ok())
    return false;
  // The units `use` gives the programs: they live in the programs, shared with the engine.
  setSamplerUnits(built, layout.spectrumUnit);
  if (layout.spectrumUnit >= 0) {
    glActiveTexture(GLenum(GL_TEXTURE0 + layout.spectrumUnit));
    glBindTexture(GL_TEXTURE_2D, layout.spectrum);
  }
  for (std::size_t unit = 0; unit < layout.images.size(); ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, layout.images[unit]);
  }
  const auto outputs = [&layout](std::size_t pass) {
    return pass < layout.passes.size() ? layout.passes[pass].output : FrameLayout::Texture();
  };
  // Framebuffers are this context's own; what they hold is the engine's.
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // None of the fragments run: a fragment stage that never ends cannot hold up this thread.
  glEnable(GL_RASTERIZER_DISCARD);
  if (layout.passesDrawn && built.passes.size() == layout.passes.size()) {
    for (std::size_t i = 0; i < layout.passes.size(); ++i) {
      const FrameLayout::Pass &pass = layout.passes[i];
      const GLenum attached =
          pass.output.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attached, pass.drawnInto, 0);
      glUseProgram(built.passes[i].program());
      bindProgramTextures(built.passes[i], outputs, pass.channels);
      quad.draw();
    }
  }
  if (layout.picture != 0)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              layout.picture);
  else
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(built.program());
  bindProgramTextures(built, outputs, layout.channels);
  quad.draw();
  glDisable(GL_RASTERIZER_DISCARD);
  glUseProgram(0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  return true;
}
