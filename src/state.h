// What the player host owns for the whole process: its configuration, the soundtrack that is
// its clock, the render engine it hosts, its window and the F key's state. The window starts
// at null; the engine is opened by start-up (main.cpp) and closed by cleanUp.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "demo/music.h"
#include "engine/configuration.h"
#include "engine/engine.h"

#include <string>

// The configuration file named on the command line, and what was read from it.
extern std::string configurationFile;
extern DezuDozore::Configuration configurations;
extern DezuDozore::Music music;
extern Engine engine;

extern GLFWwindow *window;
// What the last F press asked for (maximised or restored), not the window's real state.
extern bool fullscreen;

extern const char *const VERSION;
