// The player's command line. Its one argument is the configuration's path and further
// arguments are ignored, so only a first argument that starts with "--" is an option; only
// `--new DIR` takes the argument after it.
#pragma once

#include <ostream>
#include <string>

struct Player;

struct CommandLine {
  enum Action { RUN, HELP, VERSION_ONLY, NEW_DEMO, BAD };
  Action action = RUN;
  std::string configurationPath = "configuration.json";
  bool pathNamed = false; // the path came from the command line, not the default
  std::string newDirectory; // with NEW_DEMO
  std::string badOption;  // with BAD
  std::string badReason = "unknown option";
};

// Reads argv (argv[0] is the program).
CommandLine readCommandLine(int argc, const char *const *argv);

// Answers --help (usage on `out`, 0), --version (`out`, 0) and a bad option (the error and the
// usage on `err`, 2); returns the exit status. Only for HELP, VERSION_ONLY and BAD.
int answerCommandLine(const CommandLine &commandLine, std::ostream &out, std::ostream &err);

// Reads the configuration at the command line's path into `player`, which keeps the path. A
// file named on the command line that cannot be read is reported on `err` whatever the mode
// (the defaults that take over are release mode, which prints nothing); a missing default
// file stays silent.
void readConfiguration(Player &player, const CommandLine &commandLine, std::ostream &err);
