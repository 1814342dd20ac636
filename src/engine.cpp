// The render engine; see engine.h. Start-up steps are the player's, in its order, so the
// exporter renders exactly what the player shows in release mode.
#include "engine.h"

#include "frame.h"
#include "live_reload.h"
#include "log.h"
#include "shader.h"
#include "shell.h"
#include "spectrum_texture.h"
#include "state.h"

namespace {

// The keyframe editor listens on this port of the configured host.
const unsigned short editorPort = 1338;

SpectrumTexture soundtrackTexture;

} // namespace

void loadTextures() {
  textures.entries.clear();
  GLint maxSide = 0;
  // Needs a current context. Only a positive answer is cast below, since a negative one would turn
  // into a huge unsigned limit.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  textures.setTextures(textureAssets(configurations.assets),
                       maxSide > 0 ? static_cast<unsigned>(maxSide) : 0);
  for (const std::string &problem : textures.problems)
    printError(problem);
}

void startSync(const sync_cb *transport, bool editorLink) {
  cosmonaut.initialize(configurations.tune.BPM, configurations.sync.RPB);
  if (editorLink)
    cosmonaut.connectPlayer(configurations.sync.host, editorPort);
  cosmonaut.setFunctions(transport);
  cosmonaut.setTracks(configurations.tracks);
}

bool buildProgram() {
  vertexPath = configurations.shaders.vertex;
  fragmentPath = configurations.shaders.fragment;
  // A failed build returns before the quad is made, so no vertex array or buffers are created for
  // it.
  if (!initShaders(true))
    return false;
  createQuad();
  return true;
}

void followSoundtrack(uint32_t stream) { soundtrackTexture.follow(stream); }

void followSoundtrack(const spectrum::SampleSource &samples) { soundtrackTexture.follow(samples); }

void advanceTo(double time) {
  // The row rate is in rows per second: at 8, a time of 2.5 gives row 20.0. Fractions are kept for
  // interpolation between keys.
  cosmonaut.update(time * cosmonaut.getRowRate());
  soundtrackTexture.prepare(time, shaderBuilds());
}

void drawFrameAt(const RenderTarget &target, double time) {
  advanceTo(time);
  // submitFrame clears and draws into whatever framebuffer is bound, so the target is bound after
  // advanceTo, right before the draw.
  target.bind();
  submitFrame(time, target.width(), target.height());
}

void releaseSoundtrackTexture() { soundtrackTexture.release(); }

void stopEngine() {
  glDeleteProgram(program);
  program = 0;
  // The handles live in the entries, so they are deleted before the list is cleared.
  for (DezuDozore::Textures::Texture &texture : textures.entries)
    glDeleteTextures(1, &texture.handle);
  textures.entries.clear();
  // Gateways point at tracks that belong to the sync device, so they go before the bridge is
  // cleaned up.
  cosmonaut.gateways.clear();
  glDeleteVertexArrays(1, &VAO);
  glDeleteBuffers(1, &VBO);
  glDeleteBuffers(1, &EBO);
  VAO = VBO = EBO = 0;
  releaseSoundtrackTexture();
  // Drops the old source, so decoded samples passed in earlier may end their life after this.
  followSoundtrack(0u);
  cosmonaut.cleanUp();
}
