// Parsing of the pack command's line; see options.h. An option is a row of OPTIONS: a flag
// sets a bool, a valued option a string, and the usage lists the rows in order.
#include "options.h"

#include <cctype>

namespace pack {

namespace {

// Turns the command's arguments into an Options and prints the usage from the same table, so a new
// row is both parsed and documented. parseOptions looks each argument up with find: a match sets
// the member its row points at, and anything else without a leading dash is the demo's directory.
// Each row sets exactly one of text and flag; the parser tests flag and otherwise dereferences
// text, so a row with neither would be undefined behaviour. Rules that span several options are
// checked after the loop.
struct Option {
  const char *shortName; // "" for none
  const char *longName;
  const char *value;     // the value's name in the usage; nullptr for a flag
  std::string Options::*text;
  bool Options::*flag;
  const char *help;
};

const Option OPTIONS[] = {
    {"-o", "--output", "FILE.zip", &Options::output, nullptr,
     "the zip to write (default: <group>-<name>.zip here)"},
    {"", "--video", nullptr, nullptr, &Options::video,
     "add the demo exported as an mp4 beside the players"},
    {"", "--web", nullptr, nullptr, &Options::web,
     "the demo's web page in place of the players: index.html, its script, wasm and\n"
     "                     data (the source tree's make web)"},
    {"", "--source", "DIR", &Options::sourceTree, nullptr,
     "the shader system's source tree whose build-windows/ and\n"
     "build-portable/ hold the players (default: the tree this\n"
     "program was built in)"},
    {"-h", "--help", nullptr, nullptr, &Options::help, "print this usage"},
    {"", "--version", nullptr, nullptr, &Options::version, "print the version"},
};

// Whole arguments are compared, so "--output=a.zip" matches no row and ends as an unknown option.
// The shortName[0] test keeps an empty argument from matching a row without a short name.
const Option *find(const std::string &arg) {
  for (const Option &option : OPTIONS)
    if (arg == option.longName || (option.shortName[0] != '\0' && arg == option.shortName))
      return &option;
  return nullptr;
}

bool endsWithZip(const std::string &path) {
  if (path.size() < 4)
    return false;
  std::string extension = path.substr(path.size() - 4);
  for (char &c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The length is counted from the last slash: the name in "out/.zip" has 4 characters and is
  // refused, "out/a.ZIP" has 5 and passes. Release::readConfiguration cuts 4 characters off to
  // name the folder, so one must come before them.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // ".zip" alone names no folder to put in it.
  return extension == ".zip" && path.size() - nameStart > 4;
}

} // namespace

bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error) {
  bool directoryGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    const Option *option = find(arg);
    if (option == nullptr) {
      if (!arg.empty() && arg[0] == '-') {
        error = arg + ": unknown option";
        return false;
      }
      if (directoryGiven) {
        error = arg + ": one demo directory only, " + options.demoDir + " was given before";
        return false;
      }
      options.demoDir = arg;
      directoryGiven = true;
      continue;
    }
    if (option->flag != nullptr) {
      options.*(option->flag) = true;
      // Returning here skips the checks below, so "--help --web --video" succeeds; a bad argument
      // ahead of --help still fails.
      if (option->flag == &Options::help || option->flag == &Options::version)
        return true;
      continue;
    }
    // A value is taken whatever it looks like: "-o --web" makes "--web" the output, which the .zip
    // check then refuses.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = arg + ": needs a value";
      return false;
    }
    options.*(option->text) = args[++i];
  }
  if (options.web && options.video) {
    error = "--web: a web page holds no video; pack the video with a release of its own";
    return false;
  }
  if (!options.output.empty() && !endsWithZip(options.output)) {
    error = options.output + ": the output must be a FILE.zip";
    return false;
  }
  return true;
}

// The usage's column of option names, wide enough for the widest.
const std::size_t NAMES_WIDTH = 22;

std::string usage() {
  std::string text =
      "usage: shader-system-pack [DIR] [-o FILE.zip] [--video | --web]\n"
      "Packs a demo for release: one zip holding a folder with the Windows and the Linux player,\n"
      "the demo's configuration in release mode and every file it names. Run it in the demo's\n"
      "directory, or name it as DIR; the shaders are built first, and nothing is written when\n"
      "a file is missing, outside DIR or does not build. With --web the folder is the demo's\n"
      "web page instead, which runs from any static web server.\n";
  for (const Option &option : OPTIONS) {
    std::string names = option.shortName[0] != '\0'
                            ? std::string(option.shortName) + ", " + option.longName
                            : std::string("    ") + option.longName;
    if (option.value != nullptr)
      names += std::string(" ") + option.value;
    // resize also cuts, so NAMES_WIDTH must not fall below the longest entry, "-o, --output
    // FILE.zip" with 21 characters.
    names.resize(NAMES_WIDTH, ' ');
    std::string help = option.help;
    // Two spaces, the padded names and one space put the help at column NAMES_WIDTH + 3 = 25,
    // which the lines after a newline are indented to match.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
      help.insert(at + 1, std::string(NAMES_WIDTH + 3, ' '));
    text += "  " + names + " " + help + "\n";
  }
  return text;
}

} // namespace pack
