// The Wine prefix of wine_prefix.h.
#include "wine_prefix.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace test_support {

namespace {

// Wine's fixme and warning lines, and its dialogs offering Mono and Gecko, which would stop a
// program until answered.
void quietWine() {
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
}

std::string onPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

int run(const std::string &command) { return std::system(command.c_str()); }

} // namespace

std::string WinePrefix::wine() { return onPath("wine"); }

WinePrefix::WinePrefix() {
  if (wine().empty()) {
    problem = "wine is not installed (scripts/install-deps installs it)";
    return;
  }
  if (!dir.ok()) {
    problem = "no temporary directory for the prefix";
    return;
  }
  shareWithChildren();
  const int status = run("timeout 180 wineboot -i >'" + dir.file(".wineboot.log") + "' 2>&1");
  if (status != 0) {
    problem = "wineboot -i failed (status " + std::to_string(status) + "): " +
              readFile(dir.file(".wineboot.log"));
    return;
  }
  // The server and the desktop process wineboot started belong to this moment's display.
  endPrograms();
  made = true;
}

WinePrefix::~WinePrefix() {
  if (dir.ok())
    endPrograms();
}

void WinePrefix::endPrograms() const {
  const std::string prefix = "WINEPREFIX='" + dir.path() + "' ";
  run(prefix + "wineserver -k >/dev/null 2>&1");
  run(prefix + "timeout 60 wineserver -w >/dev/null 2>&1");
}

void WinePrefix::shareWithChildren() const {
  setenv("WINEPREFIX", dir.path().c_str(), 1);
  quietWine();
}

void WinePrefix::soundDevices(bool on) {
  // Mono and Gecko stay off either way.
  setenv("WINEDLLOVERRIDES",
         on ? "mscoree,mshtml=" : "mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d", 1);
}

} // namespace test_support
