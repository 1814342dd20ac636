// The window system's error line; see window_errors.h. The handler itself is the platform's
// (platform/window_system.h); the player says what it reports.
#include "window_errors.h"

#include "engine/reporter.h"
#include "platform/window_system.h"

#include <string>

namespace {

void reportError(const std::string &text) {
  Reporter(Reporter::Style::Authoring).error("window system: " + text);
}

} // namespace

void catchWindowSystemErrors(bool report) {
  platform::catchWindowSystemErrors(report ? reportError : nullptr);
}
