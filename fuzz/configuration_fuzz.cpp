// The demo's configuration as the player reads it and as the editor reads it: any text
// gives a configuration (defaults where it gives none) with a reason for every refusal, the
// editor's reading of the same file never disagrees about whether it is readable, and no
// track name either of them keeps breaks the track-name rule.
#include "fuzz_input.h"

#include "editor/demo_configuration.h"
#include "engine/configuration.h"
#include "sync/track_name.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::writeInput("configuration.json", data, size);

  DezuDozore::Configuration configuration;
  const bool read = configuration.read(path);
  fuzz::require(read, "an existing regular file is always read");
  const std::vector<std::string> lines = configuration.consoleLines();
  fuzz::require(configuration.refusal.empty() ||
                    std::find(lines.begin(), lines.end(), configuration.refusal) != lines.end(),
                "a refused file is named among the console lines");
  fuzz::require(!configuration.brokenOff || !configuration.documentErrors.empty(),
                "a text that breaks off says where");
  fuzz::require(configuration.width > 0 && configuration.height > 0,
                "the screen keeps a size above zero");

  for (const DezuDozore::Track &track : configuration.tracks)
    fuzz::require(DezuDozore::refusedTrackName(track.type, track.track).empty(),
                  "every track the player keeps has names the rule takes");

  editor::DemoConfiguration demo;
  bool missing = true;
  editor::readDemoConfiguration(path, demo, missing);
  fuzz::require(!missing, "an existing file is never missing");
  fuzz::require(demo.rpb > 0, "rows per beat stay above zero");
  std::string reason;
  for (const std::string &name : demo.tracks)
    fuzz::require(sync_check_track_name(name, reason),
                  "every track the editor takes from the configuration passes the rule");
  return 0;
}
