// The release as a web page (--web): in place of the players, the page's files, index.html
// filled in for the demo, page.js, the player's script and wasm from the source tree's web
// build ("make web" runs there when they are missing), and the demo's files as the page's
// data, beside a text saying how to show it. Unzipped, the folder runs from any static web
// server.
#pragma once

#include "contents.h"

#include <string>
#include <vector>

namespace pack {

// Turns `contents`, the demo's files and the release's text as collectFiles made them, into
// the web page's files (the demo `title` by `group`, whose player reads `configuration`). False with one line per problem in
// `problems` (nothing changed then): the web build missing and not made, a file that cannot be
// read, a name the page's data cannot hold.
bool makeWebPage(const std::string &tree, const std::string &title, const std::string &group,
                 const std::string &configuration, Contents &contents,
                 std::vector<std::string> &problems);

} // namespace pack
