// The short text in every release: the demo, its group, and how to run it on each system.
#pragma once

#include <string>

namespace pack {

// The text's name in the release's folder.
constexpr const char *RELEASE_TEXT = "README.txt";

// `program` is the players' name ("tunnel-of-tiles": tunnel-of-tiles.exe on Windows);
// `endsWithSoundtrack` when the release quits at the soundtrack's end; `video` names the
// video beside the players, or is empty. Lines end in CR LF, which every editor on both
// systems shows as lines.
std::string releaseText(const std::string &name, const std::string &group,
                        const std::string &program, bool endsWithSoundtrack,
                        const std::string &video);

} // namespace pack
