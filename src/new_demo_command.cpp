// `--new DIR`; see new_demo_command.h.
#include "new_demo_command.h"

#include "new_demo/new_demo.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// True when a bare `shader-system` typed in a shell starts this very program.
bool foundOnPath(const fs::path &self) {
  const char *path = std::getenv("PATH");
  if (!path)
    return false;
  const std::string list = path;
  // PATH's entries are separated as the platform's shells separate them.
  const char separator = fs::path::preferred_separator == '\\' ? ';' : ':';
  const std::string name = fs::path::preferred_separator == '\\' ? "shader-system.exe"
                                                                   : "shader-system";
  std::size_t start = 0;
  // With `<=`, an empty last entry still gets its turn. For "a:b" (size 3) the entries start at 0
  // and 2, then `start` becomes 4 and the loop ends.
  while (start <= list.size()) {
    // `find` gives npos after the last separator; the clamp to the list's size makes the rest of
    // the list the last entry.
    const std::size_t end = std::min(list.find(separator, start), list.size());
    const std::string entry = list.substr(start, end - start);
    // Taking an error code keeps an unreadable PATH entry from throwing: `exists` is then false
    // and the search goes on.
    std::error_code failed;
    if (!entry.empty()) {
      const fs::path candidate = fs::path(entry) / name;
      // The first match is the one the shell runs.
      if (fs::exists(candidate, failed))
        return fs::equivalent(candidate, self, failed);
    }
    start = end + 1;
  }
  return false;
}

} // namespace

int writeNewDemoCommand(const std::string &dir, const std::string &self, std::ostream &out,
                        std::ostream &err) {
  std::string error;
  if (!new_demo::writeNewDemo(dir, error)) {
    err << "[ERROR]: --new " << dir << ": " << error << "\n" << std::flush;
    return 1;
  }
  std::error_code failed;
  // The demo is already written here, so a path that cannot be resolved is no failure: `program`
  // stays empty, `!failed` skips the PATH search, and the status is still 0.
  const fs::path program = fs::canonical(self, failed);
  const std::vector<std::string> commands = new_demo::startCommands(
      dir, program.parent_path().string(), !failed && foundOnPath(program));
  out << "[INFO]: a new demo in " << dir << " (its README.md says what is there)\n"
      << "[INFO]: start the keyframe editor there: " << commands[0] << "\n"
      << "[INFO]: and the player in another terminal: " << commands[1] << "\n"
      << std::flush;
  return 0;
}
