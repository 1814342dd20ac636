// Reloads on save and by hand; see live_reload.h. The sources are read once per rebuild and
// the pipeline is built from exactly that text, so a file that changes again during the build
// cannot take the running pipeline away: its own save rebuilds next. Images are decoded on a
// thread of their own and put in place by a later frame, between frames; a configuration is
// prepared in full (images decoded, pipeline built) before anything running changes. In
// authoring mode a pipeline that built has its first frame tried in a child (frame_guard.h)
// before it takes over: it waits as a value, and only one whose frame finished is used. The
// trial starts before the build here, and the driver readies the new programs while the
// child works (Engine::prepareToDraw), so the two compiles overlap.
#include "live_reload.h"

#include "frame_guard.h"
#include "log.h"
#include "shell.h"
#include "state.h"

#include "build_log/build_log.h"
#include "shadertoy/shadertoy.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>

namespace {

struct DecodedImage {
  bool ok = false;
  DezuDozore::Textures::Texture texture;
  std::string reason;
};

// An image being decoded for the texture of image `index`.
struct ImageJob {
  std::size_t index;
  std::string name;
  std::future<DecodedImage> result;
};

std::unique_ptr<ShaderWatch> watch;
std::string watchedConfiguration;
// The text of the last rebuild, built or not: a save that leaves it as it is builds nothing.
ShaderSources lastRead;
std::vector<ImageJob> imageJobs;
std::vector<std::string> shaderProblem;
std::map<std::size_t, std::string> imageProblems; // by image index
std::vector<std::string> configurationProblem;
std::vector<std::string> panel;
unsigned configurationCount = 0;
FrameGuard guard;
// A pipeline that built waits here for its trial; `pendingFromSave` says who asked.
Pipeline pending;
bool pendingFromSave = false;
// The fragment files of the trial's passes, in order, to name the one that did not finish.
std::vector<std::string> triedPassFiles;
// Seconds between the last two frames, for the trial's time limit.
double frameInterval = 0.0;
ShaderWatch::Clock::time_point lastFrame{};

void updatePanel() {
  panel = shaderProblem;
  if (!imageProblems.empty()) {
    panel.push_back("image not reloaded - drawing the last good one");
    for (const auto &entry : imageProblems)
      panel.push_back(entry.second);
  }
  panel.insert(panel.end(), configurationProblem.begin(), configurationProblem.end());
}

void showFailure(const BuildFailure &failure) {
  shaderProblem = {"shader build failed - drawing the last good program"};
  const std::string located =
      failure.file.empty() ? failure.log : locateLog(failure.log, failure.file);
  // Every line: the panel shows those that fit its window and counts the others.
  for (const std::string &line : firstLines(located, located.size()))
    shaderProblem.push_back(line);
  updatePanel();
}

// The trial's frame: the new sources with the running frame's inputs.
frame_trial::Request trialRequest(const ShaderSources &sources) {
  frame_trial::Request request;
  request.major = uint32_t(std::max(configurations.shaders.majorVersion, 1));
  request.minor = uint32_t(std::max(configurations.shaders.minorVersion, 0));
  request.width = uint32_t(std::clamp(configurations.width, 1, 32767));
  request.height = uint32_t(std::clamp(configurations.height, 1, 32767));
  request.time = float(music.position());
  request.vertex = sources.vertex;
  request.fragment = sources.fragment;
  // A Shadertoy-style source is tried as the engine builds it, with the size and time it reads.
  if (shadertoy::isShadertoy(sources.fragment)) {
    request.fragment =
        shadertoy::wrap(sources.fragment, int(request.major), int(request.minor));
    request.uniforms.push_back(
        {"iResolution", {float(request.width), float(request.height), 1.0f}});
    request.uniforms.push_back({"iTime", {request.time}});
  }
  // The passes as the engine draws them: in order, at their own size and format.
  const std::vector<DezuDozore::Pass> &passes = engine.configuration().shaders.passes;
  for (std::size_t i = 0; i < sources.passes.size() && i < passes.size(); ++i) {
    const ShaderSources &pass = sources.passes[i];
    frame_trial::Pass tried;
    tried.width = passes[i].width > 0 ? uint32_t(std::min(passes[i].width, 32767)) : request.width;
    tried.height =
        passes[i].height > 0 ? uint32_t(std::min(passes[i].height, 32767)) : request.height;
    tried.format = passes[i].format == DezuDozore::PassFormat::RGBA8
                       ? frame_trial::PassFormat::RGBA8
                       : passes[i].format == DezuDozore::PassFormat::RGBA32F
                             ? frame_trial::PassFormat::RGBA32F
                             : frame_trial::PassFormat::RGBA16F;
    tried.vertex = pass.vertex;
    tried.fragment = shadertoy::isShadertoy(pass.fragment)
                         ? shadertoy::wrap(pass.fragment, int(request.major), int(request.minor))
                         : pass.fragment;
    request.passes.push_back(std::move(tried));
  }
  for (const DezuDozore::Cosmonaut::Gateway &gateway : engine.sync().gateways) {
    std::vector<float> values = {float(gateway.valueX)};
    if (gateway.type == DezuDozore::FLOAT2 || gateway.type == DezuDozore::FLOAT3)
      values.push_back(float(gateway.valueY));
    if (gateway.type == DezuDozore::FLOAT3)
      values.push_back(float(gateway.valueZ));
    if (!gateway.variable.empty() && gateway.variable.size() <= frame_trial::MAX_NAME)
      request.uniforms.push_back({gateway.variable, values});
  }
  for (std::size_t unit = 0; unit < engine.imagesInUse(); ++unit) {
    const std::string &name = engine.images()[unit].name;
    if (!name.empty() && name.size() <= frame_trial::MAX_NAME)
      request.samplers.push_back({name, uint32_t(unit)});
  }
  return request;
}

// Puts the pipeline that passed its trial in use, or says why it was refused.
void settleTrial(FrameGuard::Clock::time_point now) {
  if (!pending.ok())
    return;
  switch (guard.poll(now)) {
  case FrameGuard::Verdict::None:
  case FrameGuard::Verdict::Waiting:
    return;
  case FrameGuard::Verdict::Use:
    if (!guard.untried().empty())
      printError("frame trial: " + guard.untried() + "; the new build is used untried");
    engine.use(std::move(pending));
    pending = Pipeline();
    shaderProblem.clear();
    updatePanel();
    if (pendingFromSave)
      printInfo("shaders rebuilt after a save");
    return;
  case FrameGuard::Verdict::Refuse: {
    // The pass that did not finish, or the picture's own shader once every pass did.
    const std::size_t drawn = guard.passesDrawn();
    const std::string file =
        drawn < triedPassFiles.size() ? triedPassFiles[drawn] : pending.sources.fragmentPath;
    pending = Pipeline();
    printError(file + ": " + guard.refusal());
    shaderProblem = {"shader build refused - drawing the last good program",
                     file + ": " + guard.refusal()};
    updatePanel();
    return;
  }
  }
}

// The one rebuild of R and of a save: build from `sources`, then put the pipeline in use (in
// authoring mode once its first frame has been tried).
bool rebuildFrom(ShaderSources sources, bool fromSave) {
  lastRead = sources;
  if (configurations.demo.release) {
    Pipeline built = engine.build(std::move(sources));
    if (built.ok())
      return engine.use(std::move(built));
    engine.dropPipeline();
    return false;
  }
  // The trial starts first, so that its build runs beside the one here.
  const frame_trial::Request request = trialRequest(sources);
  triedPassFiles.clear();
  for (std::size_t i = 0; i < request.passes.size(); ++i)
    triedPassFiles.push_back(sources.passes[i].fragmentPath);
  guard.begin(request, frameInterval, FrameGuard::Clock::now());
  pending = Pipeline();
  Pipeline built = engine.build(std::move(sources));
  if (!built.ok()) {
    // No frame to try; the next save finds a spare ready again.
    guard.cancel();
    guard.prepare(configurations.shaders.majorVersion, configurations.shaders.minorVersion);
    // The failure's console lines came from the build; the panel shows them over the picture.
    showFailure(built.failure);
    return false;
  }
  // While the trial compiles and draws, the driver here gets the new programs ready too, so
  // the frame that shows them does not compile them after the verdict.
  engine.prepareToDraw(built);
  pending = std::move(built);
  pendingFromSave = fromSave;
  // Without a trial the verdict is there at once.
  settleTrial(FrameGuard::Clock::now());
  return !pending.ok() && shaderProblem.empty();
}

bool sameText(const ShaderSources &a, const ShaderSources &b) {
  if (a.vertex != b.vertex || a.fragment != b.fragment || a.passes.size() != b.passes.size())
    return false;
  for (std::size_t i = 0; i < a.passes.size(); ++i)
    if (!sameText(a.passes[i], b.passes[i]))
      return false;
  return true;
}

// The shader files a build reads: the demo's two, then each pass's own.
std::vector<std::string> shaderFiles() {
  const DezuDozore::Shaders &shaders = engine.configuration().shaders;
  std::vector<std::string> files = {shaders.vertex, shaders.fragment};
  for (const DezuDozore::Pass &pass : shaders.passes)
    for (const std::string &path : {pass.fragment, pass.vertex})
      if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end())
        files.push_back(path);
  return files;
}

// Every file a save of which reloads something: shaders, images in use, the configuration.
std::vector<std::string> watchedFiles() {
  std::vector<std::string> files = shaderFiles();
  for (std::size_t i = 0; i < engine.imagesInUse(); ++i)
    files.push_back(engine.images()[i].file);
  files.push_back(watchedConfiguration);
  return files;
}

void startWatch() {
  watch = std::make_unique<ShaderWatch>(watchedFiles());
}

void decodeImage(std::size_t index) {
  const DezuDozore::Textures::Texture &image = engine.images()[index];
  const std::string file = image.file;
  const unsigned maxSide = engine.maxImageSide();
  imageJobs.push_back({index, image.name, std::async(std::launch::async, [file, maxSide] {
                         DecodedImage decoded;
                         DezuDozore::Textures::Texture &t = decoded.texture;
                         decoded.ok = DezuDozore::Textures::decodeChecked(
                             file, maxSide, t.pixels, t.width, t.height, decoded.reason);
                         return decoded;
                       })});
}

// Images decoded since the last frame replace their textures, in the order they were saved.
void takeDecodedImages() {
  while (!imageJobs.empty() &&
         imageJobs.front().result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    ImageJob job = std::move(imageJobs.front());
    imageJobs.erase(imageJobs.begin());
    const DecodedImage decoded = job.result.get();
    if (decoded.ok && engine.replaceImage(job.index, decoded.texture)) {
      imageProblems.erase(job.index);
      printInfo("image " + job.name + " reloaded after a save");
    } else {
      const std::string line = "texture " + job.name + ": " + decoded.reason;
      printError(line + "; drawing the last good image");
      imageProblems[job.index] = line;
    }
    updatePanel();
  }
}

void reloadConfiguration() {
  DezuDozore::Configuration next;
  next.read(watchedConfiguration);
  if (!next.refusal.empty()) {
    printError("configuration: " + next.refusal + "; the running demo goes on");
    configurationProblem = {"configuration not reloaded - the running demo goes on",
                            next.refusal};
    updatePanel();
    return;
  }
  for (const std::string &problem : next.problems)
    printError("configuration: " + problem);
  // The mode and the context were made for the run; a new start takes changes there.
  next.demo.release = configurations.demo.release;
  next.shaders.majorVersion = configurations.shaders.majorVersion;
  next.shaders.minorVersion = configurations.shaders.minorVersion;
  Engine::Reopening reopening = engine.prepare(next);
  if (!reopening.pipeline.ok()) {
    configurationProblem = {"configuration not reloaded: its shaders do not build - the "
                            "running demo goes on"};
    showFailure(reopening.pipeline.failure);
    return;
  }
  // A decode of an image of the old configuration has no place in the new one.
  imageJobs.clear();
  imageProblems.clear();
  const bool newMusic = next.tune.file != configurations.tune.file ||
                        next.tune.frequency != configurations.tune.frequency;
  std::string pictureError;
  if (!engine.reopen(std::move(reopening), pictureError))
    printError("picture: " + pictureError + "; drawing straight into the window");
  const double time = music.position();
  const bool playing = music.isPlaying();
  configurations = next;
  if (newMusic) {
    // Another soundtrack, at the same time and in the same state.
    music.cleanUp();
    startMusic();
    music.seek(time);
    if (playing)
      music.play();
    engine.followSoundtrack(music.handle());
  }
  lastRead = engine.pipeline().sources;
  shaderProblem.clear();
  configurationProblem.clear();
  updatePanel();
  ++configurationCount;
  printInfo("configuration reloaded after a save");
  // The new configuration's files are watched from now on, unless it turns watching off.
  if (configurations.shaders.watch)
    startWatch();
  else
    watch.reset();
}

} // namespace

void tryBuildsWith(const std::string &program) {
  guard.setProgram(program);
  if (!configurations.demo.release)
    guard.prepare(configurations.shaders.majorVersion, configurations.shaders.minorVersion);
}

bool reloadShaders() { return rebuildFrom(engine.readSources(), false); }

void watchShaders(const std::string &configurationFile) {
  if (configurations.demo.release || !configurations.shaders.watch)
    return;
  lastRead = engine.pipeline().sources;
  watchedConfiguration = configurationFile;
  startWatch();
  if (watch->method() == ShaderWatch::Method::Poll)
    printInfo("watching the shader files by polling: inotify is not available");
}

void stopWatchingShaders() {
  watch.reset();
  guard.cancel();
  pending = Pipeline();
  imageJobs.clear(); // each job's end is waited for
  lastRead = ShaderSources();
  shaderProblem.clear();
  imageProblems.clear();
  configurationProblem.clear();
  updatePanel();
}

void reloadOnSave(ShaderWatch::Clock::time_point now) {
  if (lastFrame != ShaderWatch::Clock::time_point{})
    frameInterval = std::chrono::duration<double>(now - lastFrame).count();
  lastFrame = now;
  settleTrial(now);
  if (!watch)
    return;
  takeDecodedImages();
  const std::vector<std::string> saved = watch->savedFiles(now);
  if (saved.empty())
    return;
  const auto wasSaved = [&saved](const std::string &file) {
    return std::find(saved.begin(), saved.end(), file) != saved.end();
  };
  // A new configuration brings its shaders and images with it.
  if (wasSaved(watchedConfiguration)) {
    reloadConfiguration();
    return;
  }
  for (std::size_t i = 0; i < engine.imagesInUse(); ++i)
    if (wasSaved(engine.images()[i].file))
      decodeImage(i);
  // A pass's file as much as the demo's two.
  const std::vector<std::string> shaders = shaderFiles();
  if (std::none_of(shaders.begin(), shaders.end(), wasSaved))
    return;
  ShaderSources sources = engine.readSources();
  // Saving without a change (or touching the file) rebuilds nothing.
  if (sameText(sources, lastRead))
    return;
  // A newer save replaces a build still waiting for its trial.
  rebuildFrom(std::move(sources), true);
}

const std::vector<std::string> &buildProblem() { return panel; }

unsigned configurationReloads() { return configurationCount; }
