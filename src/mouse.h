// The player's mouse as Shadertoy's iMouse, in authoring mode: the window's cursor and left
// button turned into the picture's pixels (origin bottom left), whatever the window's size.
#pragma once

#include <array>

struct Player;

// Follows the player's window's cursor and left button from now on.
void followMouse(Player &player);
// iMouse for the next frame; zero until the first press (and always in release mode).
std::array<float, 4> mouseForFrame(const Player &player);
// The frame with mouseForFrame() was drawn.
void mouseFrameDrawn(Player &player);
