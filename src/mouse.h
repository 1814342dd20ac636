// The player's mouse as Shadertoy's iMouse, in authoring mode: the window's cursor and left
// button turned into the picture's pixels (origin bottom left), whatever the window's size.
#pragma once

#include <array>

struct GLFWwindow;

// Follows `window`'s cursor and left button from now on.
void followMouse(GLFWwindow *window);
// iMouse for the next frame; zero until the first press (and always in release mode).
std::array<float, 4> mouseForFrame();
// The frame with mouseForFrame() was drawn.
void mouseFrameDrawn();
