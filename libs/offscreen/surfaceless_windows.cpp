// Windows has no surfaceless context; its hidden windows need no display server; see
// surfaceless.h.
#include "surfaceless.h"

namespace offscreen {

bool surfacelessAvailable() { return false; }

bool windowSystemPresent() { return true; }

bool openSurfaceless(int, int, void *&, void *&, std::string &error) {
  error = "no surfaceless context on Windows";
  return false;
}

void closeSurfaceless(void *&display, void *&context) { display = context = nullptr; }

} // namespace offscreen
