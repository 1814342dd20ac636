// Console lines and the log file; see log.h.
#include "log.h"

#include "state.h"

#include <cstdio>

Reporter playerReporter() {
  return Reporter(configurations.demo.release ? Reporter::Style::Release
                                              : Reporter::Style::Authoring);
}

void printInfo(const std::string &text) { playerReporter().info(text); }

void printError(const std::string &text) { playerReporter().error(text); }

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

void logError(int code, const char *description) {
  printError("error(" + std::to_string(code) + "): " + (description ? description : ""));
}
