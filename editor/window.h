// The editor's one platform seam: a GLFW window with an OpenGL 3.3 core context and Dear
// ImGui on top of it (the GLFW and OpenGL 3 backends of Debian's libimgui). Everything runs
// on the main thread.
#pragma once

#include "keymap.h"

#include <string>
#include <vector>

struct GLFWwindow;

namespace editor_app {

// Initialises GLFW, opens a resizable window with a 3.3 core context and vsync, and starts
// ImGui with its two backends. Null with a reason in `error` when any step fails (everything
// already started is then stopped again).
GLFWwindow *openWindow(const char *title, int width, int height, std::string &error);

// Waits for input at most `timeoutSeconds` (so an idle editor does not spin), then starts
// an ImGui frame. Returns false once the window has been asked to close.
bool beginFrame(GLFWwindow *window, double timeoutSeconds);

// The key presses since the last call, in order. Kept apart from ImGui's key state, which
// only samples whether a key is down once a frame and so misses a press and release that
// arrive between two frames.
std::vector<KeyPress> takeKeyPresses();

// Waits for input at most `timeoutSeconds`; false once the window has been asked to close.
bool waitForEvents(GLFWwindow *window, double timeoutSeconds);

// Cancels a request to close the window (a quit that must not happen yet).
void keepWindowOpen(GLFWwindow *window);

// Whether any input (key, character, mouse, focus, exposure) arrived since the last call.
bool takeInputArrived();

// Starts an ImGui frame without waiting (beginFrame's second half; tests feed input first).
void newFrame();

// Renders the frame's ImGui draw data and shows it.
void endFrame(GLFWwindow *window);

// The mirror image of openWindow. Accepts null.
void closeWindow(GLFWwindow *window);

} // namespace editor_app
