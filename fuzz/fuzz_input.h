// What the fuzz targets share: the input written to a file of its own (for readers that
// take a path), and a check that stops the run with a message when a property fails, so a
// wrong result is caught as surely as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A directory of this process's own, made once and reused by every input; it is the working
// directory from the first call on, as the player and the editor name files relative to it.
const std::string &scratchDirectory();

// Writes the input to `name` inside the scratch directory and returns its path.
std::string writeInput(const std::string &name, const uint8_t *data, size_t size);

// Ends the run (libFuzzer keeps the input as a crash) when `holds` is false.
inline void require(bool holds, const char *what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz: property failed: %s\n", what);
    std::abort();
  }
}

} // namespace fuzz
