// The editor's side of a lost display: the line it prints and the action it runs before the
// platform ends the process (platform/window_system.h).
#include "display_lost.h"

#include "platform/window_system.h"

#include <cstdio>
#include <utility>

namespace editor_app {

namespace {

std::function<void()> lostAction;

void displayLost() {
  std::fprintf(stderr, "[ERROR]: display: the connection to the display is lost\n");
  if (lostAction)
    lostAction();
  std::fflush(stdout);
  std::fflush(stderr);
}

} // namespace

void catchDisplayLoss() { platform::onDisplayLost(displayLost); }

void onDisplayLost(std::function<void()> action) { lostAction = std::move(action); }

} // namespace editor_app
