// The editor's one platform seam: a GLFW window with an OpenGL 3.3 core context and Dear
// ImGui on top of it (the GLFW and OpenGL 3 backends of Debian's libimgui). Everything runs
// on the main thread.
#pragma once

#include "keymap.h"

#include <string>
#include <vector>

struct GLFWwindow;

namespace editor_app {

// A rectangle of the screen in pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where a window of the wanted content size goes so that it and its frame (the window
// manager's borders: left, top, right, bottom) lie inside the screen's work area (the screen
// less panels and docks): the content shrinks to fit, never grows, and sits at the area's top
// left when it had to shrink. An empty area (none known) leaves the wanted size.
ScreenRect placeWindow(int width, int height, const ScreenRect &workArea, int left, int top, int right,
                       int bottom);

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

// The title shown on the window's frame.
void setWindowTitle(GLFWwindow *window, const std::string &title);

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
