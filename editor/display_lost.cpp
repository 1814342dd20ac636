// Xlib's I/O error handler: the one place the editor learns that its display is gone.
#include "display_lost.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace editor_app {

namespace {

std::function<void()> lostAction;

// Must not return into Xlib, which would end the process without a word.
int displayLost(Display *) {
  std::fprintf(stderr, "[ERROR]: display: the connection to the display is lost\n");
  if (lostAction)
    lostAction();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(1); // the window, its context and ImGui cannot be shut down without the display
}

} // namespace

void catchDisplayLoss() { XSetIOErrorHandler(displayLost); }

void onDisplayLost(std::function<void()> action) { lostAction = std::move(action); }

} // namespace editor_app
