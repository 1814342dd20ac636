// The X error handler; see window_errors.h. Kept apart because Xlib's header defines names
// (None, Bool, Status) that collide with other headers of the player.
#include "window_errors.h"

#include "log.h"

#include <X11/Xlib.h>

#include <string>

namespace {

int reportXError(Display *display, XErrorEvent *event) {
  char text[256] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  printError("window system: " + std::string(text) + " (request " +
             std::to_string(static_cast<int>(event->request_code)) + ")");
  return 0;
}

} // namespace

void catchWindowSystemErrors() { XSetErrorHandler(reportXError); }
