// The program-wide state shared by start-up, the main loop, the shader build and the frame.
// Everything here lives for the whole process; the GL names start at 0 and `window` at null.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "demo/configuration.h"
#include "demo/cosmonaut.h"
#include "demo/music.h"
#include "demo/textures.h"

#include <cstddef>
#include <string>

extern std::string vertexPath;
extern std::string fragmentPath;
extern DezuDozore::Configuration configurations;
extern DezuDozore::Music music;
extern DezuDozore::Cosmonaut cosmonaut;
extern DezuDozore::Textures textures;

extern GLFWwindow *window;
extern GLuint program;
extern GLuint vertexShader;
extern GLuint fragmentShader;
// The shader program's bookkeeping: how many of the textures its last good build uploaded,
// and whether the author was told of textures beyond the texture unit limit.
extern std::size_t texturesUploaded;
extern bool textureLimitReported;
extern GLint timeUniform;
extern GLint resolutionUniform;
extern GLuint VAO;
extern GLuint VBO;
extern GLuint EBO;
// What the last F press asked for (maximised or restored), not the window's real state.
extern bool fullscreen;

extern const char *const VERSION;
