// The release's players; see players.h. Building is left to the tree's own make targets, so
// the pack never needs to know how a player is built.
#include "players.h"

#include "system.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace pack {

namespace {

// Finds each player in the source tree, has make build a missing one, and adds them to the
// release's contents. sourceTreeOf gives the tree, or "" when none is recognised; with a tree
// addPlayers can run make in it, without one it can only report the command to run. A player that
// cannot be had adds a line to problems and the loop goes on, so one run reports them all; only a
// stop request ends it early.
struct Player {
  const char *what;
  const char *built;      // in the source tree
  const char *makeTarget; // builds it there
  const char *suffix;     // after the demo's name in the release
};

const Player PLAYERS[] = {
    {"the Windows player", "build-windows/shader-system.exe", "windows", ".exe"},
    {"the portable Linux player", "build-portable/shader-system", "portable", ""},
};

bool regularFile(const std::string &path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string sourceTreeOf(const std::string &programDirectory) {
  if (programDirectory.empty())
    return "";
  // "/src/tree/build" gives "/src/tree"; with a trailing slash parent_path would stay at
  // "/src/tree/build".
  const std::filesystem::path tree = std::filesystem::path(programDirectory).parent_path();
  std::ifstream lists(tree / "CMakeLists.txt", std::ios::binary);
  // Only the first 4096 bytes are searched, so the project line must lie within them. An absent
  // file leaves gcount at 0 and head empty, so no tree is found.
  std::string head(4096, '\0');
  lists.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(lists.gcount()));
  if (head.find("project(shader_system ") == std::string::npos ||
      !regularFile((tree / "Makefile").string()))
    return "";
  return tree.string();
}

bool addPlayers(const std::string &tree, const std::string &program, Contents &contents,
                std::vector<std::string> &problems) {
  // The caller's list may already hold lines, so success means that this call added none.
  const std::size_t before = problems.size();
  const bool canMake = !tree.empty() && regularFile(tree + "/Makefile");
  for (const Player &player : PLAYERS) {
    const std::string built = tree.empty() ? std::string(player.built) : tree + "/" + player.built;
    const std::string command = std::string("make ") + player.makeTarget;
    if (!regularFile(built)) {
      if (tree.empty()) {
        problems.push_back(std::string(player.what) +
                           " is missing: this program runs outside a source tree of the shader "
                           "system; run \"" + command + "\" in one and name it with --source DIR");
        continue;
      }
      if (!canMake) {
        problems.push_back(built + ": missing, and " + tree + " has no Makefile to run \"" +
                           command + "\" with");
        continue;
      }
      std::cout << "[INFO]: pack: " << built << " is missing; running \"" << command << "\" in "
                << tree << std::endl;
      std::string error;
      const int status = runProgram({"make", "-C", tree, player.makeTarget}, error);
      // Tested before the status, so a make cut short by a stop adds no problem line;
      // Release::failed reports the stop.
      if (stopRequested())
        return false;
      if (status != 0) {
        problems.push_back(error.empty() ? "\"" + command + "\" in " + tree +
                                               " failed with exit status " +
                                               std::to_string(status)
                                         : error);
        continue;
      }
      // make can exit with 0 without leaving the file at the table's path, so it is looked for
      // again before it becomes an entry.
      if (!regularFile(built)) {
        problems.push_back("\"" + command + "\" in " + tree + " made no " + player.built);
        continue;
      }
    }
    contents.push_back(Entry{program + player.suffix, built, "", true, player.what});
  }
  return problems.size() == before;
}

} // namespace pack
