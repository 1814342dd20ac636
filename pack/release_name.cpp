// The release's name; see release_name.h. Bytes of UTF-8 beyond ASCII count as other
// characters: names inside a zip stay plain on every system that unpacks it.
#include "release_name.h"

namespace pack {

std::string fileName(const std::string &text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) {
      gap = true;
      continue;
    }
    if (gap && !name.empty())
      name += '-';
    gap = false;
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return name.empty() ? "demo" : name;
}

std::string releaseName(const std::string &group, const std::string &name) {
  return fileName(group + "-" + name);
}

} // namespace pack
