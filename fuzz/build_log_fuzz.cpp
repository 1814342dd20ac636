// Driver build logs as authors read them: any log (positions of any driver, damaged ones,
// huge numbers) gives console lines, every one of them a single line.
#include "fuzz_input.h"

#include "build_log/build_log.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string log(reinterpret_cast<const char *>(data), size);
  const std::string located = locateLog(log, "shaders/tunnel.frag");
  (void)located;
  const std::vector<std::string> lines = consoleLines("fragment shader compile error", log,
                                                      "shaders/tunnel.frag");
  fuzz::require(!lines.empty(), "a failed build has at least its heading");
  for (const std::string &line : lines)
    fuzz::require(line.find('\n') == std::string::npos, "each console line is one line");
  for (const std::string &line : firstLines(log, 3))
    fuzz::require(line.find('\n') == std::string::npos && line.find('\t') == std::string::npos,
                  "first lines hold no line end or tab");
  return 0;
}
