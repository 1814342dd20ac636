// The pack's calls of the operating system, through the platform seams; see system.h.
#include "system.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/stop_requests.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pack {

// Wraps the platform seams in the pack's own way of reporting: a false, -1 or empty result, with
// the reason as text in `error` for the calls that take one. Nothing is kept here between calls;
// the stop request lives behind the platform functions, and installStopSignals comes before any
// use of stopRequested.
std::string programDirectory() {
  const std::string program = platform::ownProgramFile();
  const std::size_t slash = program.find_last_of("/\\");
  return slash == std::string::npos ? "" : program.substr(0, slash);
}

int runProgram(const std::vector<std::string> &argv, std::string &error) {
  return platform::runToEnd(argv, error);
}

bool enterDirectory(const std::string &path, std::string &error) {
  std::error_code failed;
  // The error_code form reports a failure here instead of throwing.
  std::filesystem::current_path(path, failed);
  if (!failed)
    return true;
  error = failed.message();
  return false;
}

std::string makePrivateDirectory(const std::string &parent, const std::string &prefix,
                                 std::string &error) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  // The finished name comes back in `pattern` itself, its X's replaced.
  if (!platform::makePrivateDirectory(pattern)) {
    error = std::strerror(errno);
    return "";
  }
  return pattern;
}

bool flushToDisk(const std::string &path, std::string &error) {
  if (platform::flushFileToDisk(path))
    return true;
  error = std::strerror(errno);
  return false;
}

void installStopSignals() { platform::catchStopRequests(); }

bool stopRequested() { return platform::stopRequest() != 0; }

} // namespace pack
