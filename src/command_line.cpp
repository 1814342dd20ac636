// The player's options and the reading of its configuration file; see command_line.h.
#include "command_line.h"

#include "player.h"
#include "version.h"

#include "read_file.h"

namespace {

// Sorts the program's arguments into one action, answers those that only print, and loads the
// player's configuration. readCommandLine prints nothing and opens no file; it fills a
// CommandLine, which the two other functions act on. The usage goes to `out` with status 0 when
// asked for, and to `err` with status 2 after a bad option.
const char *const USAGE =
    "usage: shader-system [CONFIGURATION]\n"
    "       shader-system --new DIR\n"
    "Plays a demo: one OpenGL window drawn by the demo's fragment shader, in sync with its\n"
    "soundtrack. All paths in the configuration are relative to the working directory.\n"
    "  CONFIGURATION  the configuration file (default: configuration.json; without it the\n"
    "                 defaults apply); further arguments are ignored\n"
    "  --new DIR      write a new demo to start from into DIR (a new or empty directory)\n"
    "                 and print the commands that start the editor and the player there\n"
    "  --help         print this usage\n"
    "  --version      print the version\n";

} // namespace

CommandLine readCommandLine(int argc, const char *const *argv) {
  CommandLine commandLine;
  if (argc < 2)
    return commandLine;
  const std::string first = argv[1];
  // It takes two dashes to make an option, so "-x" is read as a configuration's path and "--"
  // alone as a bad option.
  if (first.compare(0, 2, "--") != 0) {
    commandLine.configurationPath = first;
    // Remembered so that readConfiguration reports a failed read only when the path was given by
    // the user.
    commandLine.pathNamed = true;
  } else if (first == "--help") {
    commandLine.action = CommandLine::HELP;
  } else if (first == "--version") {
    commandLine.action = CommandLine::VERSION_ONLY;
  } else if (first == "--new" && argc > 2) {
    commandLine.action = CommandLine::NEW_DEMO;
    commandLine.newDirectory = argv[2];
  } else if (first == "--new") {
    commandLine.action = CommandLine::BAD;
    commandLine.badOption = first;
    commandLine.badReason = "needs the directory to write the new demo into";
  } else {
    commandLine.action = CommandLine::BAD;
    commandLine.badOption = first;
  }
  return commandLine;
}

int answerCommandLine(const CommandLine &commandLine, std::ostream &out, std::ostream &err) {
  switch (commandLine.action) {
  case CommandLine::HELP:
    out << USAGE << std::flush;
    return 0;
  case CommandLine::VERSION_ONLY:
    out << "shader-system " SHADER_SYSTEM_VERSION "\n" << std::flush;
    return 0;
  // Every other action lands here, so the caller has to handle playing and NEW_DEMO itself before
  // it asks for an answer.
  default:
    err << "[ERROR]: " << commandLine.badOption << ": " << commandLine.badReason << "\n"
        << USAGE << std::flush;
    return 2;
  }
}

void readConfiguration(Player &player, const CommandLine &commandLine, std::ostream &err) {
  const std::string &path = commandLine.configurationPath;
  // Set before the read, so the player holds the path even when the read fails.
  player.configurationFile = path;
  if (player.configuration.read(path) || !commandLine.pathNamed)
    return;
  // Looked up only after a failed read; when it finds nothing to name, a plain reason stands in.
  std::string why = read_file::problem(path, read_file::CONFIGURATION_CAP);
  if (why.empty())
    why = "cannot be read";
  err << "[ERROR]: configuration: cannot read " << path << ": " << why
      << "; running on the defaults\n"
      << std::flush;
}
