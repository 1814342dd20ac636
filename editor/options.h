// The editor's command line: the project file, where the link server listens and an
// optional directory of track files to start from. Parsing only; nothing is opened here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace editor_app {

struct Options {
  std::string projectPath = "sync-project.json";
  std::string listenAddress = "127.0.0.1";
  uint16_t port = 1338;
  std::string importDir; // empty: no import
  std::string configPath = "configuration.json"; // the demo's configuration
  bool configNamed = false; // --config given: the file must exist
  bool help = false;    // --help: print the usage, nothing else
  bool version = false; // --version: print the version, nothing else
};

// Reads the arguments after the program name. False with a one-line reason in `error`
// (naming the argument) for an unknown option, a missing value, a bad port or a second
// project path; `options` is then not to be used.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

// The usage text: on standard output for --help, on standard error after a bad argument.
const char *usage();

} // namespace editor_app
