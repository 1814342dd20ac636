// The frame loop and the window callbacks: the soundtrack's position drives the sync row
// and the frame; R reloads the shaders, F maximises or restores the window, Escape quits,
// and the overlay and transport keys go to the live additions (live.h).
#pragma once

struct GLFWwindow;
class FramePacer;

// Draws frames with `runFrame` until `window` is asked to close.
void mainLoop();

// One frame of the loop: lets saves and the loop act, reads the music position once, renders
// the engine's frame for it (sync rows, spectrum, draw), shows it and lets `pacer` space it.
void runFrame(FramePacer &pacer);

// Framebuffer-size callback: the viewport follows the framebuffer; "resolution" does not.
void framebufferSizeCallback(GLFWwindow *window, int width, int height);

// Key callback: acts on presses only, whatever the modifiers; auto-repeat does nothing.
void handleKeyboard(GLFWwindow *window, int key, int scancode, int action, int mods);
