// Rebuilding the shader program while the demo runs: by hand (R) in both modes and, in
// authoring mode, after every save of a shader file. In authoring mode a rebuild that fails
// leaves the running program drawing and keeps the reason for the screen until a rebuild
// succeeds; release mode keeps the plain reload (a failure shows no picture).
#pragma once

#include "shader_watch.h"

#include <string>
#include <vector>

// Reads both shader files and rebuilds from them. True when the new program is in use.
bool reloadShaders();

// Authoring mode with `shaders`/`watch` on: starts watching both shader files, taking their
// present contents as the ones built. Otherwise nothing.
void watchShaders();
// Stops watching and forgets a failed build's reason.
void stopWatchingShaders();

// Once per frame: a save that has settled rebuilds, unless the files' contents did not
// change; a rebuild on save prints one line, or the failure's own messages.
void reloadOnSave(ShaderWatch::Clock::time_point now);

// How many rebuilds have put a new program in use since start-up; what depends on the
// program's uniforms looks again when it changes.
unsigned shaderBuilds();

// The failed rebuild's reason as lines for the screen (a heading, then the log's non-empty
// lines with the driver's positions as file:line); empty while the last rebuild succeeded.
const std::vector<std::string> &buildProblem();
