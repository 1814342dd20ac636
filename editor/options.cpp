// Command-line parsing of the editor: one optional project path and four options with a
// value each, given as "--name value" or "--name=value".
#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace editor_app {

namespace {

// Accepts digits alone, so signs, spaces and an empty text fail, while leading zeros pass: "00080"
// is 80. The port keeps its old value on failure.
bool parsePort(const std::string &text, uint16_t &port) {
  // Five digits are at most 99999, which fits a long on any platform, so strtol cannot overflow
  // and the range test below is sufficient.
  if (text.empty() || text.size() > 5)
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > 65535)
    return false;
  port = uint16_t(value);
  return true;
}

} // namespace

// Stops at the first bad argument, with the options before it already stored. A repeated option
// simply replaces the earlier value, unlike a second project path.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error) {
  bool havePath = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
      // After "--" the next argument is a path whatever it looks like, so a project named
      // "--odd.json" can be opened.
      if (arg == "--" && i + 1 < args.size())
        arg = args[++i];
      if (havePath) {
        error = "more than one project file: " + options.projectPath + " and " + arg;
        return false;
      }
      options.projectPath = arg;
      havePath = true;
      continue;
    }
    std::string name = arg, value;
    bool haveValue = false;
    // Splits at the first equals sign, so a value may contain more of them: "--config=a=b" names
    // the file "a=b".
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      haveValue = true;
    }
    // Checked before a value is looked for, so a mistyped last option is reported as unknown and
    // not as lacking a value.
    if (name != "--listen" && name != "--port" && name != "--import" && name != "--config") {
      error = name + ": unknown option";
      return false;
    }
    if (!haveValue) {
      if (i + 1 >= args.size()) {
        error = name + ": needs a value";
        return false;
      }
      value = args[++i];
    }
    if (name == "--port") {
      if (!parsePort(value, options.port)) {
        error = "--port: not a port number (0 to 65535): " + value;
        return false;
      }
    } else if (value.empty()) {
      error = name + ": needs a value";
      return false;
    } else if (name == "--listen") {
      options.listenAddress = value;
    } else if (name == "--config") {
      options.configPath = value;
      // Set even when the given name equals the default, since naming the file is what makes it
      // required.
      options.configNamed = true;
    } else {
      // Just --import is left here, as the check above let four names through.
      options.importDir = value;
    }
  }
  return true;
}

const char *usage() {
  return "usage: shader-system-editor [project.json] [--listen ADDRESS] [--port N] [--import DIR]\n"
         "                            [--config FILE]\n"
         "The keyframe editor: players connect to it over TCP while a demo is authored.\n"
         "  project.json      the project file (default: sync-project.json)\n"
         "  --listen ADDRESS  address the players connect to (default 127.0.0.1;\n"
         "                    0.0.0.0 lets players on other machines connect)\n"
         "  --port N          TCP port (default 1338)\n"
         "  --import DIR      start a new project from the sync_*.track files in DIR\n"
         "  --config FILE     the demo's configuration, for the tempo, rows per beat,\n"
         "                    soundtrack and tracks the project file does not set\n"
         "                    (default: configuration.json, when it exists)\n"
         "  -h, --help        print this usage\n"
         "  --version         print the version\n";
}

} // namespace editor_app
