// Reloading while the demo runs. The shaders rebuild by hand (R) in both modes; in authoring
// mode (with `shaders`/`watch` on) a save rebuilds them, a saved image is decoded again and
// replaces its texture, and a saved configuration reopens the engine from it. Shader builds
// go through the engine's one builder: each rebuild reads each file once and compiles once,
// and only a pipeline that built takes the running one's place. In authoring mode whatever
// fails keeps what runs and keeps the reason for the screen until it is mended; in release
// mode a failed R leaves no picture until the next rebuild that builds.
#pragma once

#include "shader_watch.h"

#include <cstdint>
#include <string>
#include <vector>

struct Player;

// Reads both shader files and rebuilds from them. True when the new pipeline is in use. In
// authoring mode with frame trials, a pipeline that builds waits for its trial (false here):
// a later frame's reloadOnSave puts it in use or refuses it.
bool reloadShaders(Player &player);

// Authoring mode: new builds are tried by `program` (the player's own binary) before they
// replace the running one; a spare trial is started at the second frame, once the first is
// on screen. Without it builds are untried.
void tryBuildsWith(Player &player, const std::string &program);

// Authoring mode: from the second frame on, builds are compiled and readied on a thread of
// their own with a context sharing the window's, so frames keep their pace while a save
// rebuilds; a build is then put in use at a later frame. Without it (or when that context
// cannot be made) builds run on the frame loop.
void buildOffTheFrameLoop(Player &player);

// Authoring mode with `shaders`/`watch` on: starts watching the shader files, the images in
// use and the player's configuration file, taking the running pipeline's sources as the ones
// built. Otherwise nothing.
void watchShaders(Player &player);
// Stops watching, waits for images being decoded and forgets every reason shown.
void stopWatchingShaders(Player &player);

// Once per frame: a pipeline waiting for its trial is put in use or refused once the trial has
// its verdict; a save that has settled reloads what it touched (shaders unless their text
// did not change, images, the configuration), and decoded images replace their textures. Each
// reload prints one line, or its failure's own messages.
void reloadOnSave(Player &player, ShaderWatch::Clock::time_point now);

// True while a rebuild is under way: a build on its thread, or one waiting for its trial.
bool rebuilding(Player &player);

// The frame loop's pause until `moment` (platform/clock.h's nanoseconds), ended early by news
// for reloadOnSave: a build the thread has finished, the trial's answer while a build waits
// for it, a save (where the system's watch can be waited on). True when it ended early; the
// next frame then comes at once and takes the news.
bool pauseForNews(Player &player, std::uint64_t moment);

// Authoring mode: what went wrong as the demo opened (the configuration's refused values, then
// the errors the engine reported while `engineErrors` collected: images, passes, track files),
// on the panel as well as the console until a configuration taken by a save brings its own.
// Ends the collecting.
void showOpenProblems(Player &player);

// What failed and is still not mended, as lines for the screen: the failed shader build (a
// heading, then the log's non-empty lines with the driver's positions as file:line), images
// that no longer decode, a configuration that was not taken. Empty when all is well.
const std::vector<std::string> &buildProblem(const Player &player);

// How many configurations have been taken in by a save since start-up.
unsigned configurationReloads(const Player &player);
