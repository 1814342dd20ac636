// Definitions of the player host's state declared in state.h.
#include "state.h"

#include "version.h"

std::string configurationFile = "configuration.json";
DezuDozore::Configuration configurations;
DezuDozore::Music music;
Engine engine;

GLFWwindow *window = nullptr;
bool fullscreen = false;

const char *const VERSION = SHADER_SYSTEM_VERSION;
