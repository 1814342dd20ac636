// The render engine; see engine.h. Opening runs the same steps in the same order for every
// host, so the exporter renders exactly what the player shows in release mode.
#include "engine/engine.h"

#include "build_log/build_log.h"
#include "engine/image_upload.h"
#include "engine/shadertoy_date.h"

#include "gl_build/gl_build.h"

#include "sync/device.h"

#include <algorithm>
#include <utility>

namespace {

// The configured assets that are textures, in order.
std::vector<DezuDozore::Asset> textureAssets(std::vector<DezuDozore::Asset> assets) {
  // remove_if moves the kept textures forward without changing their order, and erase cuts off the
  // tail. The order counts because an image's place in this list later becomes its texture unit.
  // The list is taken by value, so the configuration keeps its volumes and cube maps.
  assets.erase(std::remove_if(
                   assets.begin(), assets.end(),
                   [](const DezuDozore::Asset &a) { return a.type != DezuDozore::TEXTURE; }),
               assets.end());
  return assets;
}

// OpenGL leaves the variable untouched when it refuses a query, so the starting 0 is what callers
// then get. They treat 0 or less as a limit that allows nothing.
GLint glInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The names a pipeline looks up for these tracks and images, `inUse` of them with a unit.
ShaderInterface interfaceFor(const std::vector<std::string> &variables,
                             const std::vector<DezuDozore::Textures::Texture> &images,
                             std::size_t inUse) {
  // Image i is pushed as sampler i, and that index is also its texture unit: setProgramUnits and
  // drawPrograms both count on the two being equal.
  ShaderInterface names;
  names.variables = variables;
  bool imageNamedSpectrum = false;
  for (std::size_t i = 0; i < inUse; ++i) {
    names.samplers.push_back(images[i].name);
    imageNamedSpectrum = imageNamedSpectrum || images[i].name == "spectrum";
  }
  // The author's own image named `spectrum` wins; with every unit taken there is none left.
  const GLint units = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  // The spectrum takes the first unit behind the images. With 5 images in use and 16 units it gets
  // unit 5; with 16 images in use, 16 < 16 fails and no unit is assigned.
  if (!imageNamedSpectrum && GLint(inUse) < units)
    names.spectrumUnit = int(inUse);
  return names;
}

// An OpenGL ES context names itself so at the start of its version string ("OpenGL ES 3.0
// (WebGL 2.0)" in a browser); its shaders are GLSL ES.
bool esContext() {
  const GLubyte *version = glGetString(GL_VERSION);
  // Searching backwards from position 0 can match only at the very start, so the words further
  // along in a desktop version string do not count. A null version string counts as desktop.
  return version != nullptr &&
         std::string(reinterpret_cast<const char *>(version)).rfind("OpenGL ES", 0) == 0;
}

// The names a build of `configuration`'s passes adds: the passes' samplers, the context's
// version for Shadertoy-style sources, the units there are.
ShaderInterface withPasses(ShaderInterface names, const DezuDozore::Configuration &configuration) {
  for (const DezuDozore::Pass &pass : configuration.shaders.passes)
    names.passes.push_back(pass.name);
  names.majorVersion = configuration.shaders.majorVersion;
  names.minorVersion = configuration.shaders.minorVersion;
  names.units = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  // A channel's sampler type follows what it names: a volume, a cube map, or a 2D texture.
  const auto types = [&configuration](const DezuDozore::Channels &channels) {
    std::array<shadertoy::ChannelType, 4> out{};
    for (std::size_t c = 0; c < channels.size() && c < out.size(); ++c) {
      for (const DezuDozore::Pass &pass : configuration.shaders.passes)
        if (pass.cubemap && pass.name == channels[c])
          out[c] = shadertoy::ChannelType::CUBE;
      for (const DezuDozore::Asset &asset : configuration.assets) {
        if (asset.name != channels[c])
          continue;
        if (asset.type == DezuDozore::VOLUME)
          out[c] = shadertoy::ChannelType::VOLUME;
        else if (asset.type == DezuDozore::CUBEMAP)
          out[c] = shadertoy::ChannelType::CUBE;
        // The first asset of this name settles the matter; a later one with the same name is not
        // looked at.
        break;
      }
    }
    return out;
  };
  // Slot 0 of channelTypes and cubemaps belongs to the main program and slot i + 1 to pass i.
  // frameInputs hands the same numbering to fragmentText, so the main entry has to be pushed
  // first.
  names.channelTypes.push_back(types(configuration.shaders.channels));
  names.cubemaps.push_back(false);
  for (const DezuDozore::Pass &pass : configuration.shaders.passes) {
    names.channelTypes.push_back(types(pass.channels));
    names.cubemaps.push_back(pass.cubemap);
  }
  names.es = esContext();
  // An OpenGL ES 3.0 context has the shading language of desktop 3.3, whatever the
  // configuration asked of a desktop one: Shadertoy-style sources are wrapped for that.
  if (names.es) {
    names.majorVersion = 3;
    names.minorVersion = 3;
  }
  return names;
}

// Every shader file of `configuration`, each read once: the demo's two, then each pass's.
ShaderSources sourcesOf(const DezuDozore::Configuration &configuration, const Reporter &messages) {
  const DezuDozore::Shaders &shaders = configuration.shaders;
  ShaderSources sources = readShaderSources(shaders.vertex, shaders.fragment, messages);
  for (const DezuDozore::Pass &pass : shaders.passes) {
    // A pass without a vertex shader of its own borrows the demo's. Its sources go in at the
    // pass's own index, which the pipeline, the channels and the render targets all share.
    ShaderSources passSources = readShaderSources(
        pass.vertex.empty() ? shaders.vertex : pass.vertex, pass.fragment, messages);
    passSources.name = pass.name;
    sources.passes.push_back(std::move(passSources));
  }
  if (!shaders.common.empty()) {
    sources.commonPath = shaders.common;
    sources.common = readShaderSource(shaders.common, messages);
  }
  return sources;
}

std::size_t unitsFor(std::size_t images) {
  // With 20 images and 16 units the result is 16, and the last four images get no unit. A limit of
  // 0 or less gives 0 instead of wrapping round to a huge unsigned number.
  const GLint units = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  return std::min(images, units > 0 ? std::size_t(units) : 0);
}

} // namespace

// This does not call close. The handles in textures.entries and channelImages are deleted in
// closeGraphics, and Cosmonaut's own destructor leaves the sync device alone, so the host has to
// call close while the context is still current.
Engine::~Engine() = default;

bool Engine::open(DezuDozore::Configuration &configuration, const Reporter &reporter,
                  const sync_cb *transport, bool editorLink, void *transportData) {
  // Only the address is kept: the caller's configuration must outlive the engine, and a later
  // reopen overwrites that same object.
  settings = &configuration;
  messages = reporter;
  editorLinked = editorLink;

  // initialize creates the sync device, so it has to come first: without a device connectPlayer
  // would start no link, and setTracks would bind null tracks that read 0 for the whole run.
  cosmonaut.initialize(settings->tune.BPM, settings->sync.RPB, messages);
  if (editorLink)
    cosmonaut.connectPlayer(settings->sync.host, EDITOR_PORT);
  cosmonaut.setFunctions(transport, transportData);
  cosmonaut.setTracks(settings->tracks);
  // Tells close that there is a sync device to destroy.
  syncOpen = true;

  // The size limit is this context's: images are decoded only once it exists.
  const GLint maxSide = glInteger(GL_MAX_TEXTURE_SIZE);
  largestSide = maxSide > 0 ? unsigned(maxSide) : 0;
  // The channel assets go first because loadImages ends by resolving channel names, and those
  // results point into the loaded assets.
  loadChannelAssets();
  loadImages(decodeImages(*settings));

  quad.create();
  // The build comes last because interface reads the gateways, the image names and the number of
  // images in use. A failed build returns false but leaves everything opened before it in place,
  // so close is still needed.
  return use(build(readSources()));
}

ShaderSources Engine::readSources() const { return sourcesOf(*settings, messages); }

std::vector<DezuDozore::Textures::Texture> Engine::decodeImages(
    const DezuDozore::Configuration &configuration) const {
  DezuDozore::Textures decoded;
  decoded.setTextures(textureAssets(configuration.assets), largestSide);
  for (const std::string &problem : decoded.problems)
    messages.error(problem);
  // A member of a local object is not moved out on its own; without the explicit move all the
  // decoded pixels would be copied.
  return std::move(decoded.entries);
}

ShaderInterface Engine::interface() const {
  // The names follow the gateways' order, unknown kinds included. variableValues walks the same
  // list, and drawProgram pairs names and values purely by index, so neither may skip an entry.
  std::vector<std::string> variables;
  for (const DezuDozore::Cosmonaut::Gateway &gateway : cosmonaut.gateways)
    variables.push_back(gateway.variable);
  return withPasses(interfaceFor(variables, textures.entries, texturesInUse), *settings);
}

Pipeline Engine::build(ShaderSources sources) {
  // One set of names serves both the build and finishBuild, so the spectrum unit marked afterwards
  // is the one the programs were built for.
  const ShaderInterface names = interface();
  return finishBuild(buildPipeline(std::move(sources), names), names);
}

Pipeline Engine::finishBuild(Pipeline built, const ShaderInterface &names) {
  // Counts failed builds as well as good ones; useCount rises only when a pipeline is taken into
  // use.
  ++buildCount;
  // The heading names the file; each log line then reads "<file>:<line>:<column>: <message>".
  if (!built.ok()) {
    for (const std::string &line : consoleLines(built.failure))
      messages.error(line);
    return built;
  }
  markSpectrum(built, names.spectrumUnit);
  return built;
}

void Engine::markSpectrum(Pipeline &built, int unit) const {
  // The spectrum texture is prepared for the frame when any program samples it, by name or as
  // a channel; the main program's unit says so.
  bool sampled = built.spectrum >= 0;
  for (const Pipeline &pass : built.passes)
    sampled = sampled || pass.spectrum >= 0;
  // A configured spectrum channel counts only if the program also has a unit for it. A channel
  // that is set up but that the program has no unit for does not make the engine prepare the
  // texture.
  const auto spectrumChannel = [](const ChannelSources &channels, const Pipeline &program) {
    for (std::size_t i = 0; i < channels.size(); ++i)
      if (channels[i].kind == ChannelSource::SPECTRUM && program.channelUnits[i] >= 0)
        return true;
    return false;
  };
  sampled = sampled || spectrumChannel(mainChannels, built);
  for (std::size_t i = 0; i < built.passes.size() && i < passChannels.size(); ++i)
    sampled = sampled || spectrumChannel(passChannels[i], built.passes[i]);
  // With -1, advanceTo asks for no spectrum unit and channelInputs leaves spectrum channels
  // without a texture.
  built.spectrumUnit = sampled ? unit : -1;
}

bool Engine::use(Pipeline pipeline) {
  // A failed build changes nothing: the pipeline already running stays and keeps drawing.
  if (!pipeline.ok())
    return false;
  running = std::move(pipeline);
  ++useCount;
  setSamplerUnits(running, running.spectrumUnit);
  return true;
}

void Engine::setSamplerUnits(const Pipeline &pipeline, int spectrumUnit) {
  setProgramUnits(pipeline, spectrumUnit);
  for (const Pipeline &pass : pipeline.passes)
    setProgramUnits(pass, spectrumUnit);
}

void Engine::setProgramUnits(const Pipeline &program, int spectrumUnit) {
  // Sampler units live in the program object: set once here, not every frame.
  glUseProgram(program.program());
  // Uniform locations of -1, for samplers the program does not use, are ignored by glUniform1i, so
  // no check is needed here.
  for (std::size_t unit = 0; unit < program.samplers.size(); ++unit)
    glUniform1i(program.samplers[unit], GLint(unit));
  // A pass's program does not know whether the main one prepares the texture: it samples it
  // on the one unit the interface gave.
  if (program.spectrum >= 0 && spectrumUnit >= 0)
    glUniform1i(program.spectrum, spectrumUnit);
  for (std::size_t i = 0; i < program.passSamplers.size(); ++i)
    if (program.passSamplers[i] >= 0)
      glUniform1i(program.passSamplers[i], program.passUnits[i]);
  for (int channel = 0; channel < 4; ++channel)
    if (program.channelUnits[channel] >= 0)
      glUniform1i(program.channelSamplers[std::size_t(channel)], program.channelUnits[channel]);
  glUseProgram(0);
}

void Engine::dropPipeline() { running.release(); }

void Engine::loadChannelAssets() {
  std::vector<std::string> problems;
  channelAssets.load(settings->assets, problems);
  for (const std::string &problem : problems)
    messages.error(problem);
}

void Engine::loadImages(std::vector<DezuDozore::Textures::Texture> images) {
  for (DezuDozore::Textures::Texture &texture : textures.entries)
    if (texture.handle != 0)
      glDeleteTextures(1, &texture.handle);
  // The list holds 0 for each image that no channel names, and glDeleteTextures ignores zeros, so
  // it can be passed whole.
  if (!channelImages.empty())
    glDeleteTextures(GLsizei(channelImages.size()), channelImages.data());
  // Kept parallel to textures.entries: channelImages[i] is the channel copy of image i, or 0 when
  // no channel asks for it. IMAGE sources carry one index for both lists.
  channelImages.assign(images.size(), 0);
  // The channels that name an image get a texture of their own, uploaded as Shadertoy's are.
  std::vector<std::string> channelNames(settings->shaders.channels.begin(),
                                        settings->shaders.channels.end());
  for (const DezuDozore::Pass &pass : settings->shaders.passes)
    channelNames.insert(channelNames.end(), pass.channels.begin(), pass.channels.end());
  textures.entries = std::move(images);
  const GLint units = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  const std::size_t limit = units > 0 ? std::size_t(units) : 0;
  texturesInUse = unitsFor(textures.entries.size());
  // An image can end up with two textures, one or none. The copy bound by name needs one of the
  // units counted above, while the channel copy does not, so an image beyond the unit limit can
  // still feed a channel.
  for (std::size_t i = 0; i < textures.entries.size(); ++i) {
    DezuDozore::Textures::Texture &texture = textures.entries[i];
    texture.handle = 0;
    const DezuDozore::ImageSampling own = imageSampling(texture.name);
    if (i < texturesInUse)
      texture.handle = uploadImage(texture.pixels.data(), texture.width, texture.height, byName(own));
    if (std::find(channelNames.begin(), channelNames.end(), texture.name) != channelNames.end())
      channelImages[i] =
          uploadImage(texture.pixels.data(), texture.width, texture.height, asChannel(own));
    // The texture holds the image now; the decoded copy is not needed again.
    std::vector<unsigned char>().swap(texture.pixels);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // The texture count and the unit limit are fixed for the run, so the author hears of it once.
  if (texturesInUse < textures.entries.size() && !unitLimitReported) {
    unitLimitReported = true;
    // With 20 images and 16 units this reads "4 of 20 textures skipped", starting at the name of
    // entry 16, the first one without a unit.
    messages.error(std::to_string(textures.entries.size() - texturesInUse) + " of " +
                   std::to_string(textures.entries.size()) + " textures skipped, from \"" +
                   textures.entries[texturesInUse].name + "\" on: this OpenGL has " +
                   std::to_string(limit) + " texture units");
  }
  // Sources hold indices into the image list and pointers into the channel assets, so they have to
  // be resolved again after either is replaced. Old ones could point at the wrong image or at an
  // entry that is gone.
  mainChannels = resolveChannels(settings->shaders.channels);
  passChannels.clear();
  for (const DezuDozore::Pass &pass : settings->shaders.passes)
    passChannels.push_back(resolveChannels(pass.channels));
}

Engine::ChannelSources Engine::resolveChannels(const DezuDozore::Channels &names) const {
  // Each source starts as NONE, and each lookup below runs only while it still is, so the first
  // match wins: image, pass, volume or cube map, spectrum, keyboard. An empty or unmatched name
  // stays NONE, which channelInputs turns into no texture and a size of zero.
  ChannelSources sources;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string &name = names[i];
    if (name.empty())
      continue;
    // An image by the name wins, as it keeps the name `spectrum` from the soundtrack.
    for (std::size_t k = 0; k < textures.entries.size() && sources[i].kind == ChannelSource::NONE; ++k)
      if (textures.entries[k].name == name && k < channelImages.size() && channelImages[k] != 0)
        sources[i] = {ChannelSource::IMAGE, k, nullptr};
    for (std::size_t k = 0; k < settings->shaders.passes.size() && sources[i].kind == ChannelSource::NONE; ++k)
      if (settings->shaders.passes[k].name == name)
        sources[i] = {ChannelSource::PASS, k, nullptr};
    if (sources[i].kind == ChannelSource::NONE && channelAssets.find(name) != nullptr)
      sources[i] = {ChannelSource::ASSET, 0, channelAssets.find(name)};
    if (sources[i].kind == ChannelSource::NONE && name == DezuDozore::SPECTRUM_CHANNEL)
      sources[i] = {ChannelSource::SPECTRUM, 0, nullptr};
    if (sources[i].kind == ChannelSource::NONE && name == DezuDozore::KEYBOARD_CHANNEL)
      sources[i] = {ChannelSource::KEYBOARD, 0, nullptr};
  }
  return sources;
}

DezuDozore::ImageSampling Engine::imageSampling(const std::string &name) const {
  // The name is the key, so when two textures share one, both take the sampling of the first. A
  // name not found gets the default sampling.
  for (const DezuDozore::Asset &asset : settings->assets)
    if (asset.type == DezuDozore::TEXTURE && asset.name == name)
      return asset.sampling;
  return DezuDozore::ImageSampling();
}

bool Engine::replaceImage(std::size_t index, const DezuDozore::Textures::Texture &decoded) {
  if (index >= textures.entries.size())
    return false;
  DezuDozore::Textures::Texture &texture = textures.entries[index];
  const GLuint channel = index < channelImages.size() ? channelImages[index] : 0;
  // An image past the unit limit that no channel names has no texture to refill, and the caller is
  // told that nothing was replaced.
  if (texture.handle == 0 && channel == 0)
    return false;
  // Uploaded again as at the start, so each use keeps its orientation, alpha and mipmaps.
  const DezuDozore::ImageSampling own = imageSampling(texture.name);
  if (texture.handle != 0)
    fillImage(texture.handle, decoded.pixels.data(), decoded.width, decoded.height, byName(own));
  if (channel != 0)
    fillImage(channel, decoded.pixels.data(), decoded.width, decoded.height, asChannel(own));
  // channelInputs reports this size to shaders as the channel's resolution, so it must follow the
  // new image. The handles stay the same, so bindings and resolved channels remain valid.
  texture.width = decoded.width;
  texture.height = decoded.height;
  return true;
}

Engine::Reopening Engine::prepare(DezuDozore::Configuration configuration) {
  Reopening reopening;
  // From here on only the new configuration is consulted. The settings, textures and pipeline in
  // use are left alone, so frames can go on being drawn until reopen takes the result over.
  reopening.configuration = std::move(configuration);
  const DezuDozore::Configuration &next = reopening.configuration;
  reopening.images = decodeImages(next);
  // The names come from the new tracks because the gateways still belong to the old ones.
  // setTracks later makes one gateway per track in this order, so the indices will agree.
  std::vector<std::string> variables;
  for (const DezuDozore::Track &track : next.tracks)
    variables.push_back(track.variable);
  const ShaderInterface names = withPasses(
      interfaceFor(variables, reopening.images, unitsFor(reopening.images.size())), next);
  // This path does not go through finishBuild, so it counts the build and reports the failure
  // itself. Marking the spectrum has to wait for reopen, since the channels in place are still the
  // old configuration's.
  ++buildCount;
  reopening.pipeline = buildPipeline(sourcesOf(next, messages), names);
  reopening.spectrumUnit = names.spectrumUnit;
  const BuildFailure &failure = reopening.pipeline.failure;
  if (!reopening.pipeline.ok())
    for (const std::string &line : consoleLines(failure))
      messages.error(line);
  return reopening;
}

bool Engine::reopen(Reopening reopening, std::string &pictureError) {
  // A failed build counts as handled: the old demo runs on with its old settings. False is
  // returned only when the picture cannot be made at its new size.
  if (!reopening.pipeline.ok())
    return true;
  // Copied before the next line overwrites the settings; otherwise the comparison below would see
  // the new host twice and a changed host would not be linked.
  const std::string linkedHost = settings->sync.host;
  *settings = std::move(reopening.configuration);
  cosmonaut.setTempo(settings->tune.BPM, settings->sync.RPB);
  if (editorLinked && settings->sync.host != linkedHost)
    cosmonaut.connectPlayer(settings->sync.host, EDITOR_PORT);
  // The tracks in the new order: those already on the device keep their keys and their
  // place on the link, new ones are asked for.
  cosmonaut.gateways.clear();
  // setTracks appends to the gateways, so without the clear above the old entries would stay in
  // front and shift the new ones away from their names.
  cosmonaut.setTracks(settings->tracks);
  loadChannelAssets();
  loadImages(std::move(reopening.images));
  // The passes' textures are made again for the new passes at the next frame.
  passTargets.release();
  targetsWidth = targetsHeight = 0;
  targetsFailed = false;
  frameCount = 0;
  // Must follow loadImages, which resolves the new channels, because markSpectrum reads them; and
  // must precede use, which sets the sampler units from the marked unit.
  markSpectrum(reopening.pipeline, reopening.spectrumUnit);
  use(std::move(reopening.pipeline));
  // Only a host that called createPicture has a target to resize. Otherwise renderFrame takes its
  // size from the settings at each frame.
  if (target.ok() && (target.width() != settings->width || target.height() != settings->height))
    return target.create(settings->width, settings->height, pictureError);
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
  // Seconds times rows per second: at 120 BPM and 8 rows a beat the rate is 120 / 60 * 8 = 16, so
  // 2.5 seconds is row 40.
  cosmonaut.update(time * cosmonaut.getRowRate());
  spectrumTexture.prepare(time, running.ok() ? running.spectrumUnit : -1);
}

void Engine::renderFrame(double time) {
  advanceTo(time);
  if (target.ok()) {
    // Bound before draw, because draw takes whatever framebuffer is bound at its start as the
    // place for the picture.
    target.bind();
    draw(time, target.width(), target.height());
  } else {
    draw(time, settings->width, settings->height);
  }
}

Engine::BoundFramebuffer::BoundFramebuffer(int width, int height)
    : viewport{0, 0, width, height} {
  // The constructor's body overwrites the starting viewport with the current one; the width and
  // height passed in remain only if the query fails.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
}

void Engine::BoundFramebuffer::restore() const {
  // GL_FRAMEBUFFER sets both the draw and the read binding, although only the draw binding was
  // saved.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Engine::draw(double time, int width, int height) {
  // The passes draw into framebuffers of their own; the caller's comes back for the picture.
  const BoundFramebuffer bound(width, height);
  // Feedback never runs backwards: a step back in time starts it afresh.
  if (running.ok() && anyFrame && time < lastTime) {
    // Besides emptying the passes this sets the frame number back to 0, so it has to happen before
    // stateAt reads it below.
    clearPasses();
    bound.restore();
  }
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!running.ok())
    return;
  // The first frame has no predecessor and gets 0. A repeated time or a step back keeps the
  // earlier frame rate, avoiding a division by zero or a negative rate; a step of 0.02 seconds
  // gives 50.
  const double delta = anyFrame ? time - lastTime : 0.0;
  if (delta > 0.0)
    frameRate = float(1.0 / delta);
  // Taken once per frame, so that all passes and the picture see the same date, mouse and frame
  // number, and taken before lastTime moves on, since the time step is measured from it.
  frameState = stateAt(time);
  keyboardTexture.update(keys);
  drawPrograms(running, bound, time, width, height, true);
  keys.frameDrawn();
  // Raised after drawing, so the first frame is number 0.
  ++frameCount;
  lastTime = time;
  anyFrame = true;
}

void Engine::drawPrograms(const Pipeline &pipeline, const BoundFramebuffer &bound, double time,
                          int width, int height, bool keepOutputs) {
  // Images and `spectrum` sit on the same units for every program.
  for (std::size_t unit = 0; unit < texturesInUse; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, textures.entries[unit].handle);
  }
  // When the passes' textures cannot be made, the passes are skipped but the picture is still
  // drawn, with no texture behind the channels that name a pass.
  if (!pipeline.passes.empty() && passesReady(width, height)) {
    for (std::size_t i = 0; i < pipeline.passes.size(); ++i) {
      // A Cubemap A pass draws its six faces, each into its face of the cube map.
      for (int face = 0; face < (passTargets.cube(i) ? 6 : 1); ++face) {
        passTargets.beginPass(i, face);
        drawProgram(pipeline, pipeline.passes[i], passChannels[i], time, passTargets.width(i),
                    passTargets.height(i), face);
      }
      // The trial run from prepareToDraw skips this, because its passes rasterise nothing that
      // could serve as an output.
      if (keepOutputs)
        passTargets.endPass(i);
    }
    bound.restore();
  }
  // The pipeline appears twice because it is also the main program; its passes are separate
  // programs inside it.
  drawProgram(pipeline, pipeline, mainChannels, time, width, height);
  glUseProgram(0);
}

bool Engine::prepareToDraw(const Pipeline &candidate, bool straight) {
  // The trial reuses the time and state of the last drawn frame, so there must have been one.
  // Equal pass counts are also needed, as the candidate's passes are drawn with the running
  // pipeline's channels and targets.
  if (!candidate.ok() || !running.ok() || !anyFrame || !sameVertexStages(candidate, running))
    return false;
  int width = settings->width, height = settings->height;
  if (target.ok()) {
    width = target.width();
    height = target.height();
  }
  // Saved before the picture is bound, so that the restore at the end gives the caller back its
  // own framebuffer and viewport.
  const BoundFramebuffer bound(width, height);
  if (target.ok() && !straight)
    target.bind();
  if (straight) {
    width = bound.viewport[2];
    height = bound.viewport[3];
  }
  // Its sampler units, and the `spectrum` texture where it samples it, as `use` and a frame
  // would give them: the driver's code for a program depends on the textures it samples.
  setSamplerUnits(candidate, candidate.spectrumUnit);
  if (candidate.spectrumUnit >= 0)
    spectrumTexture.prepare(lastTime, candidate.spectrumUnit);
  // With rasterisation discarded, the draws run their vertex stage and change no pixels. It must
  // be switched off again afterwards, or later frames would draw and clear nothing.
  glEnable(GL_RASTERIZER_DISCARD);
  drawPrograms(candidate, bound, lastTime, width, height, false);
  glDisable(GL_RASTERIZER_DISCARD);
  bound.restore();
  return true;
}

bool Engine::sameVertexStages(const Pipeline &a, const Pipeline &b) {
  if (a.sources.vertex != b.sources.vertex || a.passes.size() != b.passes.size())
    return false;
  for (std::size_t i = 0; i < a.passes.size(); ++i)
    if (a.passes[i].sources.vertex != b.passes[i].sources.vertex)
      return false;
  return true;
}

frame_inputs::FrameState Engine::stateAt(double time) const {
  frame_inputs::FrameState state;
  state.time = time;
  state.timeDelta = float(anyFrame ? time - lastTime : 0.0);
  state.frame = frameCount;
  state.frameRate = frameRate;
  state.mouse = mouseValue;
  state.date = dateFixed ? exportDate(time) : localDate();
  state.sampleRate = float(settings->tune.frequency);
  return state;
}

std::vector<frame_inputs::Uniform> Engine::variableValues() const {
  std::vector<frame_inputs::Uniform> values;
  for (const DezuDozore::Cosmonaut::Gateway &gateway : cosmonaut.gateways) {
    // Starts as a single float. A FLOAT2 entry passes one block below and becomes a VEC2 of x and
    // y; a FLOAT3 entry passes both and ends as a VEC3 of x, y and z.
    frame_inputs::Uniform uniform{gateway.variable, frame_inputs::Type::FLOAT, {}};
    const bool known = gateway.type == DezuDozore::FLOAT1 || gateway.type == DezuDozore::FLOAT2 ||
                       gateway.type == DezuDozore::FLOAT3;
    // A kind of track this player does not know sets nothing, but keeps its place.
    if (known)
      uniform.values.push_back(float(gateway.valueX));
    if (gateway.type == DezuDozore::FLOAT2 || gateway.type == DezuDozore::FLOAT3) {
      uniform.type = frame_inputs::Type::VEC2;
      uniform.values.push_back(float(gateway.valueY));
    }
    if (gateway.type == DezuDozore::FLOAT3) {
      uniform.type = frame_inputs::Type::VEC3;
      uniform.values.push_back(float(gateway.valueZ));
    }
    values.push_back(std::move(uniform));
  }
  return values;
}

std::array<Engine::BoundTexture, 4> Engine::channelInputs(const ChannelSources &channels,
                                                          bool spectrumReady,
                                                          const PassSize &passSize,
                                                          frame_inputs::FrameState &state) const {
  std::array<BoundTexture, 4> bound{};
  for (std::size_t c = 0; c < 4; ++c) {
    const ChannelSource &source = channels[c];
    std::array<float, 3> size{};
    float channelTime = 0.0f;
    switch (source.kind) {
    case ChannelSource::IMAGE:
      bound[c].texture = channelImages[source.index];
      size = {float(textures.entries[source.index].width),
              float(textures.entries[source.index].height), 1.0f};
      break;
    case ChannelSource::PASS: {
      // Both stay 0 when the callback has no output to offer, and the channel then reports a size
      // of zero.
      int width = 0, height = 0;
      bound[c].texture = passSize(source.index, width, height);
      if (source.index < settings->shaders.passes.size() && settings->shaders.passes[source.index].cubemap)
        bound[c].target = GL_TEXTURE_CUBE_MAP;
      if (width > 0)
        size = {float(width), float(height), 1.0f};
      break;
    }
    case ChannelSource::SPECTRUM:
      if (spectrumReady) {
        bound[c].texture = spectrumTexture.texture();
        size = {float(spectrum::WIDTH), float(spectrum::HEIGHT), 1.0f};
        channelTime = float(state.time);
      }
      break;
    case ChannelSource::KEYBOARD:
      bound[c].texture = keyboardTexture.texture();
      size = {float(KeyboardState::KEYS), float(KeyboardState::ROWS), 1.0f};
      break;
    case ChannelSource::ASSET:
      bound[c] = {source.asset->target, source.asset->texture};
      size = source.asset->size;
      break;
    case ChannelSource::NONE:
      break;
    }
    // Written for each of the four channels, even unused ones, so that nothing carries over from
    // another program's state.
    state.channelResolution[c] = size;
    state.channelTime[c] = channelTime;
  }
  return bound;
}

void Engine::drawProgram(const Pipeline &pipeline, const Pipeline &program,
                         const ChannelSources &channels, double time, int width, int height,
                         int face) {
  glUseProgram(program.program());
  // A copy, because size, face and channel details differ from program to program and must not
  // leak into the next one.
  frame_inputs::FrameState state = frameState;
  state.time = time;
  state.face = face;
  // The picture's size, not the window's: shaders see one resolution whatever the window does.
  state.width = width;
  state.height = height;
  // Passes' outputs: the latest of each, which for this pass and the later ones is the frame
  // before's.
  const bool outputs = passTargets.count() == pipeline.passes.size();
  const std::array<BoundTexture, 4> bound = channelInputs(
      channels, pipeline.spectrumUnit >= 0,
      [&](std::size_t pass, int &w, int &h) -> GLuint {
        if (!outputs)
          return 0;
        w = passTargets.width(pass);
        h = passTargets.height(pass);
        return passTargets.latest(pass);
      },
      state);
  // The same table the frame trial reads: each built-in input set where the program has it.
  const std::vector<frame_inputs::Uniform> values = frame_inputs::builtInValues(state);
  for (std::size_t i = 0; i < values.size() && i < program.builtIns.size(); ++i)
    if (program.builtIns[i] >= 0)
      gl_build::setUniform(program.builtIns[i], values[i].type, values[i].values.data());
  const std::vector<frame_inputs::Uniform> variables = variableValues();
  for (std::size_t i = 0; i < variables.size() && i < program.variables.size(); ++i)
    if (!variables[i].values.empty())
      gl_build::setUniform(program.variables[i], variables[i].type, variables[i].values.data());
  bindProgramTextures(
      program, [this, outputs](std::size_t pass) { return passOutput(pass, outputs); }, bound);
  quad.draw();
}

FrameLayout::Texture Engine::passOutput(std::size_t pass, bool drawn) const {
  FrameLayout::Texture output;
  if (pass >= settings->shaders.passes.size())
    return output;
  // The target is set even when there is no texture, since a cube sampler has to be given a cube
  // map binding, empty or not.
  if (settings->shaders.passes[pass].cubemap)
    output.target = GL_TEXTURE_CUBE_MAP;
  if (drawn && pass < passTargets.count())
    output.texture = passTargets.latest(pass);
  return output;
}

frame_inputs::Frame Engine::frameInputs(const ShaderSources &sources, double time) const {
  const ShaderInterface names = interface();
  ShaderSources common;
  common.commonPath = sources.commonPath;
  common.common = sources.common;
  const DezuDozore::Shaders &shaders = settings->shaders;
  frame_inputs::Frame frame;
  // Raised to at least 1 before the conversion, because a negative version would turn into a huge
  // unsigned number.
  frame.major = uint32_t(std::max(shaders.majorVersion, 1));
  frame.minor = uint32_t(std::max(shaders.minorVersion, 0));
  const int pictureWidth = std::clamp(settings->width, 1, DezuDozore::MAX_WINDOW_SIDE);
  const int pictureHeight = std::clamp(settings->height, 1, DezuDozore::MAX_WINDOW_SIDE);
  const std::size_t passes = std::min(sources.passes.size(), shaders.passes.size());
  // Each pass at its configured size; its output there reads black.
  const auto size = [&](std::size_t pass, int &width, int &height) {
    // Each side falls back on its own: a pass configured 256 wide with height 0, under an 800 by
    // 600 picture, is 256 by 600.
    width = pictureWidth;
    height = pictureHeight;
    if (pass < shaders.passes.size() && shaders.passes[pass].width > 0)
      width = std::min(shaders.passes[pass].width, DezuDozore::MAX_WINDOW_SIDE);
    if (pass < shaders.passes.size() && shaders.passes[pass].height > 0)
      height = std::min(shaders.passes[pass].height, DezuDozore::MAX_WINDOW_SIDE);
  };
  std::vector<frame_inputs::Sampler> samplers;
  for (std::size_t unit = 0; unit < texturesInUse; ++unit)
    samplers.push_back({textures.entries[unit].name, uint32_t(unit)});
  if (names.spectrumUnit >= 0)
    samplers.push_back({"spectrum", uint32_t(names.spectrumUnit)});
  const auto program = [&](const ShaderSources &programSources, const ChannelSources &channels,
                           int width, int height, std::size_t index) {
    frame_inputs::Program tried;
    tried.width = uint32_t(width);
    tried.height = uint32_t(height);
    tried.vertex = programSources.vertex;
    tried.fragment = fragmentText(programSources, names, common, index);
    frame_inputs::FrameState state = stateAt(time);
    state.width = width;
    state.height = height;
    // Called for what it writes into state, the channels' sizes and times; the returned textures
    // are not needed for a description of the frame.
    channelInputs(channels, names.spectrumUnit >= 0,
                  [&](std::size_t pass, int &w, int &h) -> GLuint {
                    size(pass, w, h);
                    return 0;
                  },
                  state);
    tried.uniforms = frame_inputs::builtInValues(state);
    for (frame_inputs::Uniform &variable : variableValues())
      if (!variable.values.empty())
        tried.uniforms.push_back(std::move(variable));
    tried.samplers = samplers;
    return tried;
  };
  for (std::size_t i = 0; i < passes; ++i) {
    int width = 0, height = 0;
    size(i, width, height);
    const ChannelSources channels = i < passChannels.size() ? passChannels[i] : ChannelSources();
    frame_inputs::Program pass = program(sources.passes[i], channels, width, height, i + 1);
    const gl_build::PassFormat *format =
        gl_build::passFormat(DezuDozore::formatName(shaders.passes[i].format));
    pass.format = format != nullptr ? format->internal : 0;
    frame.passes.push_back(std::move(pass));
  }
  frame.picture = program(sources, mainChannels, pictureWidth, pictureHeight, 0);
  return frame;
}

bool Engine::passesReady(int width, int height) {
  if (passTargets.count() == settings->shaders.passes.size() && targetsWidth == width &&
      targetsHeight == height)
    return true;
  // A failure is remembered for its size, so the error is reported once and not at every frame. A
  // different picture size gets a new attempt.
  if (targetsFailed && targetsWidth == width && targetsHeight == height)
    return false;
  targetsWidth = width;
  targetsHeight = height;
  std::string error;
  targetsFailed = !passTargets.create(settings->shaders.passes, width, height, error);
  if (targetsFailed)
    messages.error(error);
  frameCount = 0;
  return !targetsFailed;
}

void Engine::continueAfter(int64_t frames, double time) {
  // The engine acts as if that many frames had been drawn, the last of them at the given time.
  // After 120 frames the next one is number 120 and its time step is measured from there; with 0
  // frames the next one counts as the first. The passes' contents are not touched.
  frameCount = int(frames);
  lastTime = time;
  anyFrame = frames > 0;
}

void Engine::clearPasses() {
  passTargets.clear();
  frameCount = 0;
}

void Engine::closeGraphics() {
  running.release();
  passTargets.release();
  targetsWidth = targetsHeight = 0;
  targetsFailed = false;
  frameCount = 0;
  // The next frame drawn then counts as a first one, with a time step of 0.
  anyFrame = false;
  if (!channelImages.empty())
    glDeleteTextures(GLsizei(channelImages.size()), channelImages.data());
  channelImages.clear();
  for (DezuDozore::Textures::Texture &texture : textures.entries)
    if (texture.handle != 0)
      glDeleteTextures(1, &texture.handle);
  textures.entries.clear();
  texturesInUse = 0;
  quad.release();
  target.release();
  spectrumTexture.release();
  keyboardTexture.release();
  channelAssets.release();
  // ASSET sources point into the entries just released, so they are dropped as well. The sync
  // device is not touched here and can outlive the graphics.
  mainChannels = ChannelSources();
  passChannels.clear();
}

void Engine::close() {
  closeGraphics();
  spectrumTexture.follow(0u);
  // The gateways hold pointers to tracks of the device, so they go before cleanUp destroys it.
  cosmonaut.gateways.clear();
  if (syncOpen)
    cosmonaut.cleanUp();
  syncOpen = false;
}
