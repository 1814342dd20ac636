// The exporter's entry point: renders a demo, frame by frame and in sync with its soundtrack,
// to a video file or to PNG frames, with no window on screen and no sound device. A bad
// argument ends it with status 2, a failed export with 1.
#include "exporter.h"
#include "options.h"
#include "stop_signal.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  using namespace video_export;
  Options options;
  std::string error;
  if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    exportError(error);
    std::cerr << usage() << std::flush;
    return 2;
  }
  if (options.help || options.version) {
    std::cout << (options.help ? usage() : "shader-system " SHADER_SYSTEM_VERSION "\n") << std::flush;
    return 0;
  }
  installStopSignals();

  Export job(options);
  if (!job.checkOutput() || !job.readDemo() || !job.openContext() || !job.buildPicture() ||
      !job.openOutput())
    return 1;
  const bool rendered = job.renderAll();
  return job.finish(rendered);
}
