// `shader-system --new DIR`: writes a new demo to start from (libs/new_demo) and tells how to
// start the editor and the player in it.
#pragma once

#include <ostream>
#include <string>

// Writes the new demo into `dir`; on `out` says where and prints the two commands (the
// programs by bare name when the shell finds this player, `self`, on PATH, else by their path
// beside it). A directory that exists with something in it, or a write that fails, is refused
// on `err`. Returns the exit status: 0, or 1 when nothing was made.
int writeNewDemoCommand(const std::string &dir, const std::string &self, std::ostream &out,
                        std::ostream &err);
