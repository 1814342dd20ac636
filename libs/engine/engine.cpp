// The render engine; see engine.h. Opening runs the same steps in the same order for every
// host, so the exporter renders exactly what the player shows in release mode.
#include "engine/engine.h"

#include "build_log/build_log.h"
#include "sync/device.h"

#include <algorithm>
#include <utility>

namespace {

// The configured assets that are textures, in order.
std::vector<DezuDozore::Asset> textureAssets(std::vector<DezuDozore::Asset> assets) {
  assets.erase(std::remove_if(
                   assets.begin(), assets.end(),
                   [](const DezuDozore::Asset &a) { return a.type != DezuDozore::TEXTURE; }),
               assets.end());
  return assets;
}

GLint glInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The names a pipeline looks up for these tracks and images, `inUse` of them with a unit.
ShaderInterface interfaceFor(const std::vector<std::string> &variables,
                             const std::vector<DezuDozore::Textures::Texture> &images,
                             std::size_t inUse) {
  ShaderInterface names;
  names.variables = variables;
  bool imageNamedSpectrum = false;
  for (std::size_t i = 0; i < inUse; ++i) {
    names.samplers.push_back(images[i].name);
    imageNamedSpectrum = imageNamedSpectrum || images[i].name == "spectrum";
  }
  // The author's own image named `spectrum` wins; with every unit taken there is none left.
  const GLint units = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  if (!imageNamedSpectrum && GLint(inUse) < units)
    names.spectrumUnit = int(inUse);
  return names;
}

std::size_t unitsFor(std::size_t images) {
  const GLint units = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  return std::min(images, units > 0 ? std::size_t(units) : 0);
}

} // namespace

Engine::~Engine() = default;

bool Engine::open(const DezuDozore::Configuration &configuration, const Reporter &reporter,
                  const sync_cb *transport, bool editorLink) {
  settings = configuration;
  messages = reporter;
  editorLinked = editorLink;

  cosmonaut.initialize(settings.tune.BPM, settings.sync.RPB, messages);
  if (editorLink)
    cosmonaut.connectPlayer(settings.sync.host, EDITOR_PORT);
  cosmonaut.setFunctions(transport);
  cosmonaut.setTracks(settings.tracks);
  syncOpen = true;

  // The size limit is this context's: images are decoded only once it exists.
  const GLint maxSide = glInteger(GL_MAX_TEXTURE_SIZE);
  largestSide = maxSide > 0 ? unsigned(maxSide) : 0;
  loadImages(decodeImages(settings));

  quad.create();
  return use(build(readSources()));
}

ShaderSources Engine::readSources() const {
  return readShaderSources(settings.shaders.vertex, settings.shaders.fragment, messages);
}

std::vector<DezuDozore::Textures::Texture> Engine::decodeImages(
    const DezuDozore::Configuration &configuration) const {
  DezuDozore::Textures decoded;
  decoded.setTextures(textureAssets(configuration.assets), largestSide);
  for (const std::string &problem : decoded.problems)
    messages.error(problem);
  return std::move(decoded.entries);
}

ShaderInterface Engine::interface() const {
  std::vector<std::string> variables;
  for (const DezuDozore::Cosmonaut::Gateway &gateway : cosmonaut.gateways)
    variables.push_back(gateway.variable);
  return interfaceFor(variables, textures.entries, texturesInUse);
}

Pipeline Engine::build(ShaderSources sources) {
  ++buildCount;
  Pipeline built = buildPipeline(std::move(sources), interface());
  // The heading names the file; each log line then reads "<file>:<line>:<column>: <message>".
  if (!built.ok())
    for (const std::string &line :
         consoleLines(built.failure.heading, built.failure.log, built.failure.file))
      messages.error(line);
  return built;
}

bool Engine::use(Pipeline pipeline) {
  if (!pipeline.ok())
    return false;
  running = std::move(pipeline);
  ++useCount;
  // Sampler units live in the program object: set once here, not every frame.
  glUseProgram(running.program());
  for (std::size_t unit = 0; unit < running.samplers.size(); ++unit)
    glUniform1i(running.samplers[unit], GLint(unit));
  if (running.spectrum >= 0)
    glUniform1i(running.spectrum, running.spectrumUnit);
  glUseProgram(0);
  return true;
}

void Engine::dropPipeline() { running.release(); }

void Engine::loadImages(std::vector<DezuDozore::Textures::Texture> images) {
  for (DezuDozore::Textures::Texture &texture : textures.entries)
    if (texture.handle != 0)
      glDeleteTextures(1, &texture.handle);
  textures.entries = std::move(images);
  const GLint units = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  const std::size_t limit = units > 0 ? std::size_t(units) : 0;
  texturesInUse = unitsFor(textures.entries.size());
  for (std::size_t i = 0; i < textures.entries.size(); ++i) {
    DezuDozore::Textures::Texture &texture = textures.entries[i];
    texture.handle = 0;
    if (i < texturesInUse) {
      glGenTextures(1, &texture.handle);
      glBindTexture(GL_TEXTURE_2D, texture.handle);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      // GL_RGB on purpose: shaders always read alpha 1.0. Rows go up top row first, unflipped.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(texture.width), GLsizei(texture.height), 0,
                   GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels.data());
    }
    // The texture holds the image now; the decoded copy is not needed again.
    std::vector<unsigned char>().swap(texture.pixels);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // The texture count and the unit limit are fixed for the run, so the author hears of it once.
  if (texturesInUse < textures.entries.size() && !unitLimitReported) {
    unitLimitReported = true;
    messages.error(std::to_string(textures.entries.size() - texturesInUse) + " of " +
                   std::to_string(textures.entries.size()) + " textures skipped, from \"" +
                   textures.entries[texturesInUse].name + "\" on: this OpenGL has " +
                   std::to_string(limit) + " texture units");
  }
}

bool Engine::replaceImage(std::size_t index, const DezuDozore::Textures::Texture &decoded) {
  if (index >= texturesInUse)
    return false;
  DezuDozore::Textures::Texture &texture = textures.entries[index];
  glBindTexture(GL_TEXTURE_2D, texture.handle);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(decoded.width), GLsizei(decoded.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, decoded.pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  texture.width = decoded.width;
  texture.height = decoded.height;
  return true;
}

Engine::Reopening Engine::prepare(const DezuDozore::Configuration &next) {
  Reopening reopening;
  reopening.configuration = next;
  reopening.images = decodeImages(next);
  std::vector<std::string> variables;
  for (const DezuDozore::Track &track : next.tracks)
    variables.push_back(track.variable);
  const ShaderInterface names =
      interfaceFor(variables, reopening.images, unitsFor(reopening.images.size()));
  ++buildCount;
  reopening.pipeline = buildPipeline(
      readShaderSources(next.shaders.vertex, next.shaders.fragment, messages), names);
  const BuildFailure &failure = reopening.pipeline.failure;
  if (!reopening.pipeline.ok())
    for (const std::string &line : consoleLines(failure.heading, failure.log, failure.file))
      messages.error(line);
  return reopening;
}

bool Engine::reopen(Reopening reopening, std::string &pictureError) {
  if (!reopening.pipeline.ok())
    return true;
  const DezuDozore::Configuration before = settings;
  settings = std::move(reopening.configuration);
  cosmonaut.setTempo(settings.tune.BPM, settings.sync.RPB);
  if (editorLinked && settings.sync.host != before.sync.host)
    cosmonaut.connectPlayer(settings.sync.host, EDITOR_PORT);
  // The tracks in the new order: those already on the device keep their keys and their
  // place on the link, new ones are asked for.
  cosmonaut.gateways.clear();
  cosmonaut.setTracks(settings.tracks);
  loadImages(std::move(reopening.images));
  use(std::move(reopening.pipeline));
  if (target.ok() && (target.width() != settings.width || target.height() != settings.height))
    return target.create(settings.width, settings.height, pictureError);
  return true;
}

bool Engine::createPicture(int width, int height, std::string &error) {
  return target.create(width, height, error);
}

void Engine::followSoundtrack(uint32_t stream) { spectrumTexture.follow(stream); }

void Engine::followSoundtrack(const spectrum::SampleSource &samples) {
  spectrumTexture.follow(samples);
}

void Engine::advanceTo(double time) {
  cosmonaut.update(time * cosmonaut.getRowRate());
  spectrumTexture.prepare(time, running.ok() ? running.spectrumUnit : -1);
}

void Engine::renderFrame(double time) {
  advanceTo(time);
  if (target.ok()) {
    target.bind();
    draw(time, target.width(), target.height());
  } else {
    draw(time, settings.width, settings.height);
  }
}

void Engine::draw(double time, int width, int height) {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!running.ok())
    return;
  glUseProgram(running.program());
  glUniform1f(running.time, static_cast<GLfloat>(time));
  // The picture's size, not the window's: shaders see one resolution whatever the window does.
  glUniform2f(running.resolution, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
  const std::size_t variables = std::min(running.variables.size(), cosmonaut.gateways.size());
  for (std::size_t i = 0; i < variables; ++i) {
    const DezuDozore::Cosmonaut::Gateway &gateway = cosmonaut.gateways[i];
    const GLint location = running.variables[i];
    switch (gateway.type) {
    case DezuDozore::FLOAT1:
      glUniform1f(location, static_cast<GLfloat>(gateway.valueX));
      break;
    case DezuDozore::FLOAT2:
      glUniform2f(location, static_cast<GLfloat>(gateway.valueX),
                  static_cast<GLfloat>(gateway.valueY));
      break;
    case DezuDozore::FLOAT3:
      glUniform3f(location, static_cast<GLfloat>(gateway.valueX),
                  static_cast<GLfloat>(gateway.valueY), static_cast<GLfloat>(gateway.valueZ));
      break;
    default:
      break;
    }
  }
  // Images past the implementation's unit count have no texture and take no unit.
  for (std::size_t unit = 0; unit < texturesInUse; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, textures.entries[unit].handle);
  }
  // The `spectrum` texture was bound on the unit after the images by advanceTo.
  quad.draw();
  glUseProgram(0);
}

void Engine::closeGraphics() {
  running.release();
  for (DezuDozore::Textures::Texture &texture : textures.entries)
    if (texture.handle != 0)
      glDeleteTextures(1, &texture.handle);
  textures.entries.clear();
  texturesInUse = 0;
  quad.release();
  target.release();
  spectrumTexture.release();
}

void Engine::close() {
  closeGraphics();
  spectrumTexture.follow(0u);
  cosmonaut.gateways.clear();
  if (syncOpen)
    cosmonaut.cleanUp();
  syncOpen = false;
}
