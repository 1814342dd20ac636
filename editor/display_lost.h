// The loss of the display connection (the X server ended, a remote display's network
// broke): the window system would end the process at once; here the editor first runs an
// action (keeping the unsaved work), then ends with status 1.
#pragma once

#include <functional>

namespace editor_app {

// Installs the handler; openWindow calls it once GLFW has opened the display.
void catchDisplayLoss();

// `action` runs on the main thread when the connection is lost, inside the GLFW call that
// found out, between two frames.
void onDisplayLost(std::function<void()> action);

} // namespace editor_app
