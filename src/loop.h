// The frame loop and the window callbacks: the soundtrack's position drives the sync row
// and the frame; R reloads the shaders, F maximises or restores the window, Escape quits,
// and the overlay and transport keys go to the live additions (live.h).
#pragma once

struct GLFWwindow;

// Draws frames until `window` is asked to close. Each pass lets saves and the loop act, reads
// the music position once, updates the sync bridge and the spectrum for it and renders it.
void mainLoop();

// Moves the sync bridge to the fractional row of `time` seconds.
void update(double time);

// Framebuffer-size callback: the viewport follows the framebuffer; "resolution" does not.
void framebufferSizeCallback(GLFWwindow *window, int width, int height);

// Key callback: acts on presses only, whatever the modifiers; auto-repeat does nothing.
void handleKeyboard(GLFWwindow *window, int key, int scancode, int action, int mods);
