// The frame loop and the window callbacks: the soundtrack's position drives the sync row
// and the frame; R reloads the shaders, F maximises or restores the window, Escape quits,
// and the overlay and transport keys go to the live additions (live.h).
#pragma once

struct GLFWwindow;
struct Player;
class FramePacer;

// Draws frames with `runFrame` until the player's window is asked to close.
void mainLoop(Player &player);

// One frame of the loop: lets saves and the loop act, ends the player or starts the soundtrack
// again at its end when `demo`/`end` asks (demo_end.h), reads the music position once, renders
// the engine's frame for it (sync rows, spectrum, draw), shows it and lets `pacer` space it.
void runFrame(Player &player, FramePacer &pacer);

// Framebuffer-size callback: the viewport follows the framebuffer; "resolution" does not.
void framebufferSizeCallback(GLFWwindow *window, int width, int height);

// A key of the player's: acts on presses only, whatever the modifiers; auto-repeat does nothing.
void playerKey(Player &player, int key, int action, int mods);
// Key callback: `playerKey` for the window's player (player.h's attachWindow).
void handleKeyboard(GLFWwindow *window, int key, int scancode, int action, int mods);
