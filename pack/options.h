// The pack command's command line: which demo, where the zip goes, what is added beside the
// players. Every option is one row of a table, which the parser and the usage both read.
#pragma once

#include <string>
#include <vector>

namespace pack {

struct Options {
  std::string demoDir = "."; // the demo's directory (holds configuration.json)
  std::string output;        // FILE.zip; empty: <group>-<name>.zip in the working directory
  std::string sourceTree;    // where the players are built; empty: found from the program
  bool video = false;        // --video: the exported mp4 beside the players
  bool web = false;          // --web: the demo's web page in place of the players
  bool help = false;         // --help: print the usage, nothing else
  bool version = false;      // --version: print the version, nothing else
};

// Reads the arguments (without the program name). False with a one-line reason in `error`
// for an unknown option, a missing value, an output that does not end in .zip, a second
// directory, or --web with --video. --help or --version ends the reading at once with its flag set.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

// The usage text: on standard output for --help, on standard error after a bad argument.
std::string usage();

} // namespace pack
