// The X error handler; see window_errors.h. Kept apart because Xlib's header defines names
// (None, Bool, Status) that collide with other headers of the player.
#include "window_errors.h"

#include "engine/reporter.h"

#include <X11/Xlib.h>

#include <string>

namespace {

int reportXError(Display *display, XErrorEvent *event) {
  char text[256] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  Reporter(Reporter::Style::Authoring)
      .error("window system: " + std::string(text) + " (request " +
             std::to_string(static_cast<int>(event->request_code)) + ")");
  return 0;
}

int ignoreXError(Display *, XErrorEvent *) { return 0; }

} // namespace

void catchWindowSystemErrors(bool report) {
  XSetErrorHandler(report ? reportXError : ignoreXError);
}
