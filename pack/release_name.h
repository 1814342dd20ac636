// The release's name, as the zip, its one folder and the players are called: the demo's group
// and name in lower case, each run of other characters than ASCII letters and digits one "-".
#pragma once

#include <string>

namespace pack {

// "<group>-<name>" so written: "Shader System", "Tunnel of Tiles!" gives
// "shader-system-tunnel-of-tiles". No "-" at either end; "demo" when nothing is left.
std::string releaseName(const std::string &group, const std::string &name);

// `text` alone so written ("Tunnel of Tiles!" gives "tunnel-of-tiles"); "demo" when empty.
std::string fileName(const std::string &text);

} // namespace pack
