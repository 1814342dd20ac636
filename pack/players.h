// The players that go into a release, one row each of PLAYERS: where a source tree of the
// shader system builds it, the make target that builds it there, and its name in the release.
// A missing player is built with that target when the tree is known, or the pack says which
// command builds it.
#pragma once

#include "contents.h"

#include <string>

namespace pack {

// The source tree this program was built in: the folder above its own when that is the shader
// system's tree (its CMakeLists.txt names the project), as for build/shader-system-pack; ""
// for an installed program.
std::string sourceTreeOf(const std::string &programDirectory);

// Appends each player as "<program><suffix>" (program: the demo's name as a file name) to
// `contents`. A player missing from `tree` is built there by "make -C <tree> <target>", its
// output shown, when the tree has a Makefile. False with one line per player that is still
// missing in `problems`: why, and the command that builds it.
bool addPlayers(const std::string &tree, const std::string &program, Contents &contents,
                std::vector<std::string> &problems);

} // namespace pack
