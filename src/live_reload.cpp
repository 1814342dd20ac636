// Rebuilds on save and by hand; see live_reload.h. The sources are read once per rebuild and
// the pipeline is built from exactly that text, so a file that changes again during the build
// cannot take the running pipeline away: its own save rebuilds next.
#include "live_reload.h"

#include "log.h"
#include "state.h"

#include "build_log/build_log.h"

#include <memory>

namespace {

std::unique_ptr<ShaderWatch> watch;
// The text of the last rebuild, built or not: a save that leaves it as it is builds nothing.
ShaderSources lastRead;
std::vector<std::string> problem;

void showFailure(const BuildFailure &failure) {
  problem = {"shader build failed - drawing the last good program"};
  const std::string located =
      failure.file.empty() ? failure.log : locateLog(failure.log, failure.file);
  // Every line: the panel shows those that fit its window and counts the others.
  for (const std::string &line : firstLines(located, located.size()))
    problem.push_back(line);
}

// The one rebuild of R and of a save: build from `sources`, then put the pipeline in use.
bool rebuildFrom(ShaderSources sources) {
  lastRead = sources;
  Pipeline built = engine.build(std::move(sources));
  if (configurations.demo.release) {
    if (built.ok())
      return engine.use(std::move(built));
    engine.dropPipeline();
    return false;
  }
  if (!built.ok()) {
    // The failure's console lines came from the build; the panel shows them over the picture.
    showFailure(built.failure);
    return false;
  }
  // A host check of the new pipeline, before it takes over, belongs here.
  problem.clear();
  return engine.use(std::move(built));
}

bool sameText(const ShaderSources &a, const ShaderSources &b) {
  return a.vertex == b.vertex && a.fragment == b.fragment;
}

} // namespace

bool reloadShaders() { return rebuildFrom(engine.readSources()); }

void watchShaders() {
  if (configurations.demo.release || !configurations.shaders.watch)
    return;
  lastRead = engine.pipeline().sources;
  const DezuDozore::Shaders &files = engine.configuration().shaders;
  watch = std::make_unique<ShaderWatch>(std::vector<std::string>{files.vertex, files.fragment});
  if (watch->method() == ShaderWatch::Method::Poll)
    printInfo("watching the shader files by polling: inotify is not available");
}

void stopWatchingShaders() {
  watch.reset();
  lastRead = ShaderSources();
  problem.clear();
}

void reloadOnSave(ShaderWatch::Clock::time_point now) {
  if (!watch || !watch->saved(now))
    return;
  ShaderSources sources = engine.readSources();
  // Saving without a change (or touching the file) rebuilds nothing.
  if (sameText(sources, lastRead))
    return;
  if (rebuildFrom(std::move(sources)))
    printInfo("shaders rebuilt after a save");
}

const std::vector<std::string> &buildProblem() { return problem; }
