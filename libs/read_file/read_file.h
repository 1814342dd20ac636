// Reading a file that a user names: only a regular file is read (never a FIFO that would block,
// a device that never ends, or a directory), and only up to a size cap fitting its kind, so
// no input can hang the program or grow its memory without bound.
#pragma once

#include <cstddef>
#include <string>

namespace read_file {

// The caps of each kind of file, in bytes (the README lists them).
constexpr std::size_t CONFIGURATION_CAP = 64u << 20; // 64 MiB
constexpr std::size_t SHADER_CAP = 4u << 20;        // 4 MiB
constexpr std::size_t IMAGE_CAP = 64u << 20;        // 64 MiB, textures and the icon
constexpr std::size_t TRACK_CAP = 64u << 20;        // 64 MiB, about 7.4 million keys

// Why `path` cannot be read as a regular file of at most `cap` bytes ("is a directory",
// "is larger than 1 MiB", "No such file or directory", ...), or "" when it can. Does not open
// the file, so it never blocks.
std::string problem(const std::string &path, std::size_t cap);

// Reads the whole regular file at `path` into `contents`. false, with the reason (as from
// `problem`) in `reason` and `contents` untouched, when it is not a regular file, is larger
// than `cap` bytes (also when it grows past the cap while being read) or cannot be read.
bool whole(const std::string &path, std::size_t cap, std::string &contents, std::string &reason);

} // namespace read_file
