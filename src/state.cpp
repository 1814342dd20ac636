// Definitions of the program-wide state declared in state.h.
#include "state.h"

#include "version.h"

std::string vertexPath;
std::string fragmentPath;
DezuDozore::Configuration configurations;
DezuDozore::Music music;
DezuDozore::Cosmonaut cosmonaut;
DezuDozore::Textures textures;

GLFWwindow *window = nullptr;
GLuint program = 0;
GLuint vertexShader = 0;
GLuint fragmentShader = 0;
std::size_t texturesUploaded = 0;
bool textureLimitReported = false;
GLint timeUniform = -1;
GLint resolutionUniform = -1;
GLuint VAO = 0;
GLuint VBO = 0;
GLuint EBO = 0;
bool fullscreen = false;

const char *const VERSION = SHADER_SYSTEM_VERSION;
