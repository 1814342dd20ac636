// Every file a demo's configuration names, found as the player finds it, and checked for a
// release: a relative path that stays inside the demo's directory, naming a regular file that
// is there. Each setting that names files is one row of a table (see demo_files.cpp).
#pragma once

#include "contents.h"

#include "engine/configuration.h"

#include <json/json.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pack {

// A file the configuration names: the setting ("shaders/passes[0]/fragment", "track cam.x")
// and the path as written. A file the player goes without when it is missing (the default
// icon, the default soundtrack) is not `required`.
struct Reference {
  std::string setting;
  std::string path;
  bool required = true;
  std::size_t cap = 0; // the most bytes the player reads of this kind of file
};

// Every file named by `configuration` (as read from `document`, whose keys tell which
// settings were written and which are defaults), in the configuration's order: the icon, the
// soundtrack, the shaders and pass files (and the Shadertoy tabs), the images, then each
// track's track file.
std::vector<Reference> references(const DezuDozore::Configuration &configuration,
                                  const Json::Value &document);

// `path` as a name inside the demo's directory ("shaders/./a.glsl" gives "shaders/a.glsl").
// False with the reason when it is empty, absolute (also a Windows drive or a "\"), uses "\"
// as a separator (the Windows player would read another file) or leaves the directory.
bool insideDemo(const std::string &path, std::string &name, std::string &reason);

// The files `references` names, found under `root` (the demo's directory), one entry each
// (a file named twice once), and one line for each that cannot be packed:
// "<path>: <reason> (<setting>)". A missing file that is not required is left out.
struct DemoFiles {
  Contents entries;
  std::vector<std::string> problems;
};
DemoFiles collect(const std::string &root, const std::vector<Reference> &references);

} // namespace pack
