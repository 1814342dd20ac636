// Rebuilding the shader pipeline while the demo runs: by hand (R) in both modes and, in
// authoring mode, after every save of a shader file. Both go through the engine's one builder:
// each rebuild reads each file once and compiles once, and only a pipeline that built takes
// the running one's place. In authoring mode a failure keeps the running pipeline drawing and
// keeps the reason for the screen until a rebuild succeeds; in release mode a failed R leaves
// no picture until the next rebuild that builds.
#pragma once

#include "shader_watch.h"

#include <string>
#include <vector>

// Reads both shader files and rebuilds from them. True when the new pipeline is in use.
bool reloadShaders();

// Authoring mode with `shaders`/`watch` on: starts watching both shader files, taking the
// running pipeline's sources as the ones built. Otherwise nothing.
void watchShaders();
// Stops watching and forgets a failed build's reason.
void stopWatchingShaders();

// Once per frame: a save that has settled rebuilds, unless the files' contents did not
// change; a rebuild on save prints one line, or the failure's own messages.
void reloadOnSave(ShaderWatch::Clock::time_point now);

// The failed rebuild's reason as lines for the screen (a heading, then the log's non-empty
// lines with the driver's positions as file:line); empty while the last rebuild succeeded.
const std::vector<std::string> &buildProblem();
