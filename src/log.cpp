// The log file and the windowing library's error lines; see log.h.
#include "log.h"

#include "engine/reporter.h"

#include <cstdio>

namespace {

void reportWindowingError(int code, const char *description) {
  Reporter(Reporter::Style::Authoring)
      .error("error(" + std::to_string(code) + "): " + (description ? description : ""));
}

void ignoreWindowingError(int, const char *) {}

} // namespace

void writeToLogFile(const std::string &message, bool fresh) {
  // C stdio rather than streams: every failure here is to be passed over in silence.
  if (fresh) {
    if (std::FILE *f = std::fopen("log.txt", "w"))
      std::fclose(f);
  }
  if (std::FILE *f = std::fopen("log.txt", "a")) {
    std::fwrite(message.data(), 1, message.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

WindowingErrorCallback windowingErrors(bool authoring) {
  return authoring ? reportWindowingError : ignoreWindowingError;
}
