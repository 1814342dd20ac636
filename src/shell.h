// The start-up steps of the player that are more than one call, and `cleanUp`, the
// shutdown that mirrors them. `main` (main.cpp) runs them in order.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <string>

struct Player;

// Authoring mode: the banner on the console and as a fresh "log.txt", the usage line,
// then one line per configuration problem.
void announce(const Player &player);

// Authoring mode: when the configuration breaks off (a syntax error, nesting too deep), a line
// saying that what follows runs on defaults the file never got to.
void explainBrokenConfiguration(const Player &player);

// The three context hints: the configured version, core profile.
void setContextHints(const Player &player);

// The configured window: windowed in authoring mode, full screen on the primary monitor
// in release mode, the title cut to 256 bytes, its callbacks reaching `player`. Null when it
// cannot be made. From then on a window-system error is reported (authoring mode), never fatal.
GLFWwindow *createWindow(Player &player);

// Sets the window icon from a PNG file, scaled down to 256 pixels per side when larger. A
// missing file is passed over; one that cannot be used is reported and passed over.
void setWindowIcon(const Player &player, GLFWwindow *target, const std::string &path);

// Authoring mode: the OpenGL and audio diagnostics, labels padded to 25 characters.
void printDiagnostics(const Player &player);

// Opens the soundtrack; in authoring mode reports the output and a file that failed.
void startMusic(Player &player);

// Releases everything start-up made, in the reverse order: the engine's OpenGL objects
// (program, textures, quad, picture), window, sync device (and editor link), music and audio
// output, windowing library.
void cleanUp(Player &player);
