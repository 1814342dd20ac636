// What the pack's end-to-end tests share: the pack run as a user runs it, and the zip it
// writes read back through libzip, entry by entry with its bytes and Unix mode.
#pragma once

#include "player_process.h"

#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pack_test {

extern const std::string EXAMPLE; // the bundled example's directory
extern const char *const RELEASE; // the example's release name

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs the pack in `cwd` with `args` (quoted by the caller), with no display: it builds the
// shaders on surfaceless EGL as the exporter does. Leaks are not looked for in these runs.
Ran runPack(const std::string &cwd, const std::string &args);

// Writes `bytes` at `path`, making its folders; false when it cannot.
bool write(const std::string &path, const std::string &bytes);

struct Item {
  std::string bytes;
  unsigned mode = 0; // the Unix mode in the external attributes, 0 without one
};

// Every entry of the zip at `path` by name (a failure is added when it does not open or an
// entry cannot be read back whole).
std::map<std::string, Item> readZip(const std::string &path);
std::set<std::string> namesOf(const std::map<std::string, Item> &zip);

// Every file under `dir` with its size and modification time, to see that nothing changed.
std::string snapshot(const std::string &dir);
// The names in `dir`, sorted.
std::vector<std::string> filesIn(const std::string &dir);

Json::Value parseJson(const std::string &text);

} // namespace pack_test
