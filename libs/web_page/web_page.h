// A demo's web page as files: the page's own (index.html filled in for the demo, page.js), the
// player's script and wasm, and the demo's files in one tar archive (ustar) that the page
// unpacks into the player's file system. The release command lays a page out with these; no
// files are read or written here.
#pragma once

#include <string>
#include <vector>

namespace web_page {

// The files of a page, in the page's one folder, and where a source tree holds or builds each:
// one row per file.
struct PageFile {
  const char *name;     // in the page's folder
  const char *inTree;   // in the source tree, "" for the two made per demo
};
const std::vector<PageFile> &pageFiles();

// The page's data file, the archive of the demo's files.
constexpr const char *DATA = "demo.tar";

// A file of the demo, named as the player opens it relative to the archive's root.
struct ArchiveFile {
  std::string name; // "/" between parts; no "." or ".." part, not absolute
  std::string bytes;
};

// The tar archive (POSIX ustar) of `files`, in order. False with the reason in `error` (and
// `archive` untouched) for a name the page would refuse or ustar cannot hold (over 255 bytes,
// or no split into a prefix of 155 and a name of 100), or a file of 8 GiB or more.
bool archive(const std::vector<ArchiveFile> &files, std::string &archive, std::string &error);

// index.html from the page's template (web/page/index.html) for a demo: its title, the data
// file's name, the demo's folder within the archive and its configuration, each escaped for
// HTML.
std::string indexHtml(const std::string &templateText, const std::string &title,
                      const std::string &directory, const std::string &configuration);

} // namespace web_page
