// What goes into the release's folder: one row per file, named as it is inside the folder,
// its bytes from a file on disk or made by the pack (the configuration, the text).
#pragma once

#include <string>
#include <vector>

namespace pack {

struct Entry {
  std::string name;   // inside the release's folder, "/" between parts: "shaders/fragment.glsl"
  std::string source; // the file whose bytes are packed; empty when `bytes` are
  std::string bytes;  // the bytes made by the pack, when `source` is empty
  bool executable = false; // unpacked as a program (mode 755)
  std::string why;    // what put it there, for messages: "shaders/fragment", "the Windows player"
};

using Contents = std::vector<Entry>;

// Why the release's rows cannot all be unpacked as they are, on Linux and on Windows alike, one
// line each: two rows of one name, a file where another needs a folder, two names that only
// differ in case (Windows would keep one file), and a name Windows cannot give a file (one of
// <>:"|?* or a control character, a part ending in "." or " ", a device name such as "con" or
// "aux.png"). `folder` is the release's folder, the first part of every name.
std::vector<std::string> nameProblems(const std::string &folder, const Contents &entries);

} // namespace pack
