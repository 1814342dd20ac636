// The layout's rules for `#include "..."`, checked on the source tree: libraries (libs/)
// include only libraries, no program (src/, export/, editor/) includes another program's
// files, no module (a header with its source file) reaches itself through includes, and no
// file outside the platform seams (libs/platform/) includes a header of one system (POSIX,
// X11, ALSA, Windows: `#include <unistd.h>`, `<sys/...>`, `<windows.h>` ...).
// Includes are resolved as the build resolves them: beside the including file, from its
// program's or library's folder, through a library's include prefix (libs/<prefix>/...), or
// by a bare name in a library's folder. What resolves to no file here (system and generated
// headers) is not the tree's concern. A header without a source file of its own (a library's
// shared declarations, such as libs/sync/internal.h) ends a path of the circle search.
#pragma once

#include <string>
#include <vector>

namespace layout {

// One line per broken rule, naming the files (or, for a circle, the modules in order);
// empty when the tree under `root` keeps every rule.
std::vector<std::string> includeProblems(const std::string &root);

} // namespace layout
