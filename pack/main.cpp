// The pack command's entry point: turns a demo's directory into the zip of its release (the
// players, the configuration in release mode and every file it names) after checking that
// every file is there and the shaders build. A bad argument ends it with status 2, a refused
// or failed pack with 1, a stopped one with 130, and none of these leaves anything written.
#include "options.h"
#include "release.h"
#include "system.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  using namespace pack;
  Options options;
  std::string error;
  if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    packError(error);
    std::cerr << usage() << std::flush;
    return 2;
  }
  if (options.help || options.version) {
    std::cout << (options.help ? usage() : "shader-system " SHADER_SYSTEM_VERSION "\n")
              << std::flush;
    return 0;
  }
  installStopSignals();

  Release release(options);
  if (!release.enterDemo() || !release.readConfiguration() || !release.collectFiles() ||
      !release.prepareOutput() || !release.buildShaders() || !release.addPlayers() ||
      !release.addWebPage() || !release.addVideo() || !release.write())
    return release.failed();
  return 0;
}
