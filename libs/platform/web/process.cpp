// Child processes in a web page, where there are none: the page's player runs in release mode,
// which starts no frame trial, so these calls are never reached there; each says so if one is.
// The web build takes files and sockets from the POSIX side, which emscripten provides.
#include "platform/process.h"

#include <cstdlib>

namespace platform {

bool startChild(const std::string &, const std::vector<std::string> &, Child &child,
                std::string &error) {
  child = Child();
  error = "a web page starts no processes";
  return false;
}

void killChild(Process) {}

bool reapChild(Process) { return true; }

std::string ownProgram() { return ""; }

Socket parentChannel() { return NO_SOCKET; }

void endWithParent() {}

void endAfter(unsigned) {}

void exitNow(int status) { std::_Exit(status); }

} // namespace platform
