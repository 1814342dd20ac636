// Reloads on save and by hand; see live_reload.h. The sources are read once per rebuild and
// the pipeline is built from exactly that text, so a file that changes again during the build
// cannot take the running pipeline away: its own save rebuilds next. Images are decoded on a
// thread of their own and put in place by a later frame, between frames; a configuration is
// prepared in full (images decoded, pipeline built) before anything running changes. In
// authoring mode a pipeline that built has its first frame tried in a child (frame_guard.h)
// before it takes over: it waits as a value, and only one whose frame finished is used. The
// trial starts before the build, so the two compiles overlap; the build runs on the build
// thread (build_thread.h) once it is there, which also has the driver make the programs' code
// (Engine::rehearse), else here; either way the driver then readies the new programs here
// while the child works (Engine::prepareToDraw), from its cache after a rehearsal.
#include "live_reload.h"

#include "frame_guard.h"
#include "log.h"
#include "player.h"
#include "shell.h"

#include "build_log/build_log.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>

namespace {

using DecodedImage = ReloadState::DecodedImage;

void updatePanel(ReloadState &r) {
  r.panel = r.shaderProblem;
  if (!r.imageProblems.empty()) {
    r.panel.push_back("image not reloaded - drawing the last good one");
    for (const auto &entry : r.imageProblems)
      r.panel.push_back(entry.second);
  }
  r.panel.insert(r.panel.end(), r.configurationProblem.begin(), r.configurationProblem.end());
  r.panel.insert(r.panel.end(), r.openProblems.begin(), r.openProblems.end());
}

// The lines of what went wrong as a configuration was opened, under `heading`; none when
// nothing did.
std::vector<std::string> openProblemLines(const char *heading,
                                          const DezuDozore::Configuration &configuration,
                                          std::vector<std::string> engineErrors) {
  std::vector<std::string> lines = configuration.consoleLines();
  lines.insert(lines.end(), engineErrors.begin(), engineErrors.end());
  if (!lines.empty())
    lines.insert(lines.begin(), heading);
  return lines;
}

void showFailure(ReloadState &r, const BuildFailure &failure) {
  r.shaderProblem = {"shader build failed - drawing the last good program"};
  if (!failure.note.empty())
    r.shaderProblem.push_back(failure.note);
  const std::string located = locatedLog(failure);
  // Every line: the panel shows those that fit its window and counts the others.
  for (const std::string &line : firstLines(located, located.size()))
    r.shaderProblem.push_back(line);
  updatePanel(r);
}

// The trial's frame: the new sources with the running frame's inputs, as the engine would
// draw them. Names the request cannot carry are left out (the trial then does not set them).
frame_trial::Request trialRequest(const Player &player, const ShaderSources &sources) {
  frame_trial::Request request = player.engine.frameInputs(sources, player.music.position());
  const auto unfit = [](const std::string &name) {
    return name.empty() || name.size() > frame_trial::MAX_NAME;
  };
  const auto trim = [&](frame_trial::Program &program) {
    auto &uniforms = program.uniforms;
    uniforms.erase(std::remove_if(uniforms.begin(), uniforms.end(),
                                  [&](const frame_trial::Uniform &u) { return unfit(u.name); }),
                   uniforms.end());
    auto &samplers = program.samplers;
    samplers.erase(std::remove_if(samplers.begin(), samplers.end(),
                                  [&](const frame_trial::Sampler &s) { return unfit(s.name); }),
                   samplers.end());
  };
  trim(request.picture);
  for (frame_trial::Program &pass : request.passes)
    trim(pass);
  return request;
}

// Puts the pipeline that passed its trial in use, or says why it was refused.
void settleTrial(Player &player, FrameGuard::Clock::time_point now) {
  ReloadState &r = player.reload;
  if (!r.pending.ok())
    return;
  switch (r.guard.poll(now)) {
  case FrameGuard::Verdict::None:
  case FrameGuard::Verdict::Waiting:
    return;
  case FrameGuard::Verdict::Use:
    if (!r.guard.untried().empty())
      player.error("frame trial: " + r.guard.untried() + "; the new build is used untried");
    player.engine.use(std::move(r.pending));
    r.pending = Pipeline();
    r.shaderProblem.clear();
    updatePanel(r);
    if (r.pendingFromSave)
      player.info("shaders rebuilt after a save");
    return;
  case FrameGuard::Verdict::Refuse: {
    // The pass that did not finish, or the picture's own shader once every pass did.
    const std::size_t drawn = r.guard.passesDrawn();
    const std::string file =
        drawn < r.triedPassFiles.size() ? r.triedPassFiles[drawn] : r.pending.sources.fragmentPath;
    r.pending = Pipeline();
    player.error(file + ": " + r.guard.refusal());
    r.shaderProblem = {"shader build refused - drawing the last good program",
                       file + ": " + r.guard.refusal()};
    updatePanel(r);
    return;
  }
  }
}

// Rehearsals on the build thread pay only where the driver keeps what they made in its shader
// cache: where the player's own readying of a rehearsed build takes half as long as the
// rehearsal or more, twice in a row, the cache does not answer (it is turned off, or cannot
// be written) and builds are no longer rehearsed, so a save does not compile twice in turn.
void judgeRehearsal(ReloadState &r, double rehearsed, double readied) {
  constexpr double NOTICEABLE = 0.005; // seconds: shorter rehearsals tell nothing
  if (rehearsed < NOTICEABLE)
    return;
  r.rehearsalMisses = readied * 2.0 >= rehearsed ? r.rehearsalMisses + 1 : 0;
  if (r.rehearsalMisses >= 2)
    r.rehearse = false;
}

// A build's result on the frame loop: a failure shown (the trial cancelled, a spare made),
// or a pipeline that waits for its trial, readied for drawing; `rehearsed` is how long the
// build thread took to draw it once (0: it did not).
bool takeBuild(Player &player, Pipeline built, bool fromSave, double rehearsed) {
  ReloadState &r = player.reload;
  if (!built.ok()) {
    // No frame to try; the next save finds a spare ready again.
    r.guard.cancel();
    r.guard.prepare(player.configuration.shaders.majorVersion,
                    player.configuration.shaders.minorVersion);
    // The failure's console lines came from the build; the panel shows them over the picture.
    showFailure(r, built.failure);
    return false;
  }
  // While the trial compiles and draws, the driver here gets the new programs ready too, so
  // the frame that shows them does not compile them after the verdict; after a rehearsal it
  // finds their code in its cache.
  const auto start = std::chrono::steady_clock::now();
  player.engine.prepareToDraw(built, drawsStraight(player));
  judgeRehearsal(r, rehearsed,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  r.pending = std::move(built);
  r.pendingFromSave = fromSave;
  // Without a trial the verdict is there at once.
  settleTrial(player, FrameGuard::Clock::now());
  return !r.pending.ok() && r.shaderProblem.empty();
}

// The one rebuild of R and of a save: build from `sources`, then put the pipeline in use (in
// authoring mode once its first frame has been tried, and with the build thread at a later
// frame, once it has built).
bool rebuildFrom(Player &player, ShaderSources sources, bool fromSave) {
  ReloadState &r = player.reload;
  Engine &engine = player.engine;
  r.lastRead = sources;
  if (!player.authoring()) {
    Pipeline built = engine.build(std::move(sources));
    if (built.ok())
      return engine.use(std::move(built));
    engine.dropPipeline();
    return false;
  }
  if (r.builder.started() && !r.builder.idle()) {
    // The thread is busy: the newest text is built next, the one under way then dropped.
    r.newer = std::move(sources);
    r.newerFromSave = fromSave;
    r.hasNewer = true;
    return false;
  }
  // The trial starts first, so that its build runs beside the one here.
  const frame_trial::Request request = trialRequest(player, sources);
  r.triedPassFiles.clear();
  for (std::size_t i = 0; i < request.passes.size(); ++i)
    r.triedPassFiles.push_back(sources.passes[i].fragmentPath);
  r.guard.begin(request, r.frameInterval, FrameGuard::Clock::now());
  r.pending = Pipeline();
  if (r.builder.started()) {
    BuildThread::Job job;
    job.names = engine.buildNames();
    if (r.rehearse)
      job.layout = engine.frameLayout(sources, drawsStraight(player));
    job.sources = std::move(sources);
    r.buildNames = job.names;
    r.buildFromSave = fromSave;
    r.dropBuild = false;
    r.builder.submit(std::move(job));
    return false;
  }
  return takeBuild(player, engine.build(std::move(sources)), fromSave, 0.0);
}

// Once per frame: the build thread's result, if it has one.
void collectBuild(Player &player) {
  ReloadState &r = player.reload;
  Pipeline built;
  double rehearsed = 0.0;
  if (!r.builder.started() || !r.builder.collect(built, rehearsed))
    return;
  if (r.dropBuild) {
    r.dropBuild = false;
    return;
  }
  if (r.hasNewer) {
    // Saved again while it was built: the newer text replaces it.
    r.hasNewer = false;
    built = Pipeline();
    rebuildFrom(player, std::move(r.newer), r.newerFromSave);
    return;
  }
  built = player.engine.finishBuild(std::move(built), r.buildNames);
  // The driver's code for it is made in this context, whichever frame draws it first: here,
  // while the trial still works, from the shader cache the thread's rehearsal filled.
  takeBuild(player, std::move(built), r.buildFromSave, rehearsed);
}

bool sameText(const ShaderSources &a, const ShaderSources &b) {
  if (a.vertex != b.vertex || a.fragment != b.fragment || a.common != b.common ||
      a.passes.size() != b.passes.size())
    return false;
  for (std::size_t i = 0; i < a.passes.size(); ++i)
    if (!sameText(a.passes[i], b.passes[i]))
      return false;
  return true;
}

// The shader files a build reads: the demo's two, Common, then each pass's own.
std::vector<std::string> shaderFiles(const Player &player) {
  const DezuDozore::Shaders &shaders = player.configuration.shaders;
  std::vector<std::string> files = {shaders.vertex, shaders.fragment};
  if (!shaders.common.empty())
    files.push_back(shaders.common);
  for (const DezuDozore::Pass &pass : shaders.passes)
    for (const std::string &path : {pass.fragment, pass.vertex})
      if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end())
        files.push_back(path);
  return files;
}

// Every file a save of which reloads something: shaders, images in use, the configuration.
std::vector<std::string> watchedFiles(const Player &player) {
  const Engine &engine = player.engine;
  std::vector<std::string> files = shaderFiles(player);
  for (std::size_t i = 0; i < engine.imagesInUse(); ++i)
    files.push_back(engine.images()[i].file);
  files.push_back(player.configurationFile);
  return files;
}

void startWatch(Player &player) {
  player.reload.watch = std::make_unique<ShaderWatch>(watchedFiles(player));
}

void decodeImage(Player &player, std::size_t index) {
  const Engine &engine = player.engine;
  const DezuDozore::Textures::Texture &image = engine.images()[index];
  const std::string file = image.file;
  const unsigned maxSide = engine.maxImageSide();
  player.reload.imageJobs.push_back(
      {index, image.name, std::async(std::launch::async, [file, maxSide] {
         DecodedImage decoded;
         DezuDozore::Textures::Texture &t = decoded.texture;
         decoded.ok = DezuDozore::Textures::decodeChecked(file, maxSide, t.pixels, t.width,
                                                          t.height, decoded.reason);
         return decoded;
       })});
}

// Images decoded since the last frame replace their textures, in the order they were saved.
void takeDecodedImages(Player &player) {
  ReloadState &r = player.reload;
  while (!r.imageJobs.empty() && r.imageJobs.front().result.wait_for(std::chrono::seconds(0)) ==
                                     std::future_status::ready) {
    ReloadState::ImageJob job = std::move(r.imageJobs.front());
    r.imageJobs.erase(r.imageJobs.begin());
    const DecodedImage decoded = job.result.get();
    if (decoded.ok && player.engine.replaceImage(job.index, decoded.texture)) {
      r.imageProblems.erase(job.index);
      player.info("image " + job.name + " reloaded after a save");
    } else {
      const std::string line = "texture " + job.name + ": " + decoded.reason;
      player.error(line + "; drawing the last good image");
      r.imageProblems[job.index] = line;
    }
    updatePanel(r);
  }
}

void reloadConfiguration(Player &player) {
  ReloadState &r = player.reload;
  Engine &engine = player.engine;
  DezuDozore::Music &music = player.music;
  DezuDozore::Configuration next;
  next.read(player.configurationFile);
  if (!next.refusal.empty()) {
    player.error(next.refusal + "; the running demo goes on");
    r.configurationProblem = {"configuration not reloaded - the running demo goes on",
                              next.refusal};
    updatePanel(r);
    return;
  }
  for (const std::string &line : next.consoleLines())
    player.error(line);
  // The mode and the context were made for the run; a new start takes changes there.
  const DezuDozore::Configuration &running = player.configuration;
  next.demo.release = running.demo.release;
  next.shaders.majorVersion = running.shaders.majorVersion;
  next.shaders.minorVersion = running.shaders.minorVersion;
  const bool newMusic =
      next.tune.file != running.tune.file || next.tune.frequency != running.tune.frequency;
  // What goes wrong as the new configuration opens (images, passes) goes on the panel too.
  player.engineErrors->start();
  Engine::Reopening reopening = engine.prepare(std::move(next));
  if (!reopening.pipeline.ok()) {
    player.engineErrors->stop(); // the running demo goes on, and so do its problems
    r.configurationProblem = {"configuration not reloaded: its shaders do not build - the "
                              "running demo goes on"};
    showFailure(r, reopening.pipeline.failure);
    return;
  }
  // A decode of an image of the old configuration has no place in the new one, nor a build.
  r.dropBuild = !r.builder.idle();
  r.hasNewer = false;
  r.imageJobs.clear();
  r.imageProblems.clear();
  // From here on the new configuration is the player's, the one the engine reads.
  std::string pictureError;
  if (!engine.reopen(std::move(reopening), pictureError))
    player.error("picture: " + pictureError + "; drawing straight into the window");
  const double time = music.position();
  const bool playing = music.isPlaying();
  if (newMusic) {
    // Another soundtrack, at the same time and in the same state.
    music.cleanUp();
    startMusic(player);
    music.seek(time);
    if (playing)
      music.play();
    engine.followSoundtrack(music.handle());
  }
  r.lastRead = engine.pipeline().sources;
  r.shaderProblem.clear();
  r.configurationProblem.clear();
  r.openProblems = openProblemLines("configuration reloaded with these problems:",
                                    player.configuration, player.engineErrors->stop());
  updatePanel(r);
  ++r.configurationCount;
  player.info("configuration reloaded after a save");
  // The new configuration's files are watched from now on, unless it turns watching off.
  if (player.configuration.shaders.watch)
    startWatch(player);
  else
    r.watch.reset();
}

} // namespace

void tryBuildsWith(Player &player, const std::string &program) {
  player.reload.guard.setProgram(program);
  // The spare starts at the second frame: beside the first, it would hold up its picture.
  player.reload.spareWaits = player.authoring();
}

void buildOffTheFrameLoop(Player &player) {
  player.reload.buildsOffLoop = player.authoring();
}

bool reloadShaders(Player &player) {
  return rebuildFrom(player, player.engine.readSources(), false);
}

void watchShaders(Player &player) {
  ReloadState &r = player.reload;
  if (!player.authoring() || !player.configuration.shaders.watch)
    return;
  r.lastRead = player.engine.pipeline().sources;
  startWatch(player);
  if (r.watch->method() == ShaderWatch::Method::Poll)
    player.info("watching the shader files by polling: inotify is not available");
}

void stopWatchingShaders(Player &player) {
  ReloadState &r = player.reload;
  r.watch.reset();
  r.guard.cancel();
  r.builder.stop();
  r.hasNewer = r.dropBuild = false;
  r.pending = Pipeline();
  r.imageJobs.clear(); // each job's end is waited for
  r.lastRead = ShaderSources();
  r.shaderProblem.clear();
  r.imageProblems.clear();
  r.configurationProblem.clear();
  r.openProblems.clear();
  updatePanel(r);
}

void reloadOnSave(Player &player, ShaderWatch::Clock::time_point now) {
  ReloadState &r = player.reload;
  const Engine &engine = player.engine;
  if (r.lastFrame != ShaderWatch::Clock::time_point{})
    r.frameInterval = std::chrono::duration<double>(now - r.lastFrame).count();
  r.lastFrame = now;
  // The second frame: the first is on screen, and neither the spare trial nor the build
  // thread's window costs the start-up anything.
  if (r.spareWaits && r.frameInterval > 0.0) {
    r.spareWaits = false;
    r.guard.prepare(player.configuration.shaders.majorVersion,
                    player.configuration.shaders.minorVersion);
  }
  if (r.buildsOffLoop && !r.builderTried && r.frameInterval > 0.0) {
    r.builderTried = true;
    if (!r.builder.start(player.window, player.configuration.shaders.majorVersion,
                         player.configuration.shaders.minorVersion, &r.wakeup))
      player.error("shader builds: no context of their own could be made; they stay on the "
                   "frame loop");
  }
  collectBuild(player);
  settleTrial(player, now);
  if (!r.watch)
    return;
  takeDecodedImages(player);
  const std::vector<std::string> saved = r.watch->savedFiles(now);
  if (saved.empty())
    return;
  const auto wasSaved = [&saved](const std::string &file) {
    return std::find(saved.begin(), saved.end(), file) != saved.end();
  };
  // A new configuration brings its shaders and images with it.
  if (wasSaved(player.configurationFile)) {
    reloadConfiguration(player);
    return;
  }
  for (std::size_t i = 0; i < engine.imagesInUse(); ++i)
    if (wasSaved(engine.images()[i].file))
      decodeImage(player, i);
  // A pass's file as much as the demo's two.
  const std::vector<std::string> shaders = shaderFiles(player);
  if (std::none_of(shaders.begin(), shaders.end(), wasSaved))
    return;
  ShaderSources sources = engine.readSources();
  // Saving without a change (or touching the file) rebuilds nothing.
  if (sameText(sources, r.lastRead))
    return;
  // A newer save replaces a build still waiting for its trial.
  rebuildFrom(player, std::move(sources), true);
}

bool rebuilding(Player &player) {
  ReloadState &r = player.reload;
  return r.pending.ok() || (r.builder.started() && !r.builder.idle());
}

bool pauseForNews(Player &player, std::uint64_t moment) {
  ReloadState &r = player.reload;
  for (;;) {
    // The trial's answers only while a build waits for them: its socket is read then, so it
    // does not stay readable and end every pause.
    const std::vector<std::intptr_t> readable = {
        r.watch ? r.watch->descriptor() : -1, r.pending.ok() ? r.guard.answers() : -1};
    const int woken = r.wakeup.waitUntil(moment, readable);
    if (woken == platform::Wakeup::MOMENT)
      return false;
    // A save of a watched file: the next frame takes it. Others in its directory (an editor's
    // temporary file before its rename) draw no frame.
    if (woken == platform::Wakeup::READABLE) {
      if (r.watch && r.watch->takeEvents(ShaderWatch::Clock::now()))
        return true;
      continue;
    }
    // A finished build or the trial's answer is taken here, between two frames, so that no
    // frame holds the driver's readying of the new programs; a frame comes at once unless
    // the build now only waits for its trial.
    collectBuild(player);
    settleTrial(player, FrameGuard::Clock::now());
    if (!r.pending.ok() || r.guard.answers() == platform::NO_SOCKET)
      return true;
  }
}

void showOpenProblems(Player &player) {
  ReloadState &r = player.reload;
  std::vector<std::string> engineErrors = player.engineErrors->stop();
  if (!player.authoring())
    return;
  r.openProblems = openProblemLines("the demo started with these problems:", player.configuration,
                                    std::move(engineErrors));
  updatePanel(r);
}

const std::vector<std::string> &buildProblem(const Player &player) { return player.reload.panel; }

unsigned configurationReloads(const Player &player) { return player.reload.configurationCount; }
