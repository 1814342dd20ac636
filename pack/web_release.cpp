// The release as a web page; see web_release.h. The page's layout (which files, the template
// filled in, the data's archive) is the web_page library's; this step finds the files in the
// source tree, makes them with its "make web" when they are missing, and reads the demo's.
#include "web_release.h"

#include "release_text.h"
#include "system.h"

#include "web_page/web_page.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace pack {

namespace {

// Replaces the demo's file list with that of a web page that plays it. makeWebPage first makes
// sure the tree holds the page's files, running make if one is missing, then packs the demo's
// files into one archive and at last builds the new list around it. Files of the tree stay as
// paths in `source`, while index.html, the data and the text are made in memory and carried in
// `bytes`. `contents` is replaced only after the steps that can report a problem.
bool regularFile(const std::string &path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool readWhole(const std::string &path, std::string &bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  // Checking bad() afterwards tells a read error midway from the plain end of the file.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The page's files of the tree that are missing ("" for none).
std::string missingIn(const std::string &tree) {
  // A page file with an empty inTree is not looked for in the tree. The first missing one is
  // returned, which is enough to call for make.
  for (const web_page::PageFile &file : web_page::pageFiles())
    if (file.inTree[0] != '\0' && !regularFile(tree + "/" + file.inTree))
      return tree + "/" + file.inTree;
  return "";
}

// With an empty `group` the first line is the title alone, without " by ".
std::string webText(const std::string &title, const std::string &group) {
  return title + (group.empty() ? "" : " by " + group) +
         "\n\nA demo in a web page. Put this folder on a web server, or run a small one in it\n"
         "(python3 -m http.server 8000, then open http://localhost:8000/), and open its\n"
         "index.html through the server in a browser with WebGL 2 (Chrome, Firefox, Safari,\n"
         "Edge); a browser does not run it from a file opened directly. Click to start, F for\n"
         "full screen, Escape ends it.\n";
}

} // namespace

bool makeWebPage(const std::string &tree, const std::string &title, const std::string &group,
                 const std::string &configuration, Contents &contents,
                 std::vector<std::string> &problems) {
  if (tree.empty()) {
    problems.push_back("--web: the web page is missing: this program runs outside a source "
                       "tree of the shader system; run \"make web\" in one and name it with "
                       "--source DIR");
    return false;
  }
  if (const std::string missing = missingIn(tree); !missing.empty()) {
    // Checked first so that the message can name the missing file and the reason make cannot help.
    if (!regularFile(tree + "/Makefile")) {
      problems.push_back(missing + ": missing, and " + tree +
                         " has no Makefile to run \"make web\" with");
      return false;
    }
    std::cout << "[INFO]: pack: " << missing << " is missing; running \"make web\" in " << tree
              << std::endl;
    std::string error;
    const int status = runProgram({"make", "-C", tree, "web"}, error);
    // Asked before the status is judged: a stop may end make too, and then no problem is added to
    // the list.
    if (stopRequested())
      return false;
    // Looks again even after status 0, as make can succeed without leaving every file the page
    // needs.
    if (status != 0 || !missingIn(tree).empty()) {
      // `error` has text when make could not be started or waited for; otherwise the exit status
      // is given as the reason.
      problems.push_back(!error.empty() ? error
                                        : "\"make web\" in " + tree + " failed with exit status " +
                                              std::to_string(status));
      return false;
    }
  }

  // The page's data: every file of the release but its text, at its name in the release.
  std::vector<web_page::ArchiveFile> files;
  for (const Entry &entry : contents) {
    // This text tells how to run the players, so it stays out of the data; the page gets its own
    // from webText.
    if (entry.name == RELEASE_TEXT)
      continue;
    web_page::ArchiveFile file{entry.name, entry.bytes};
    // An entry with a source has its bytes read from there; the others already carry them.
    if (!entry.source.empty() && !readWhole(entry.source, file.bytes)) {
      problems.push_back(entry.source + ": cannot be read (" + entry.why + ")");
      return false;
    }
    files.push_back(std::move(file));
  }
  std::string data, error, templateText;
  if (!web_page::archive(files, data, error)) {
    problems.push_back("--web: " + error);
    return false;
  }
  const std::string templatePath = tree + "/web/page/index.html";
  if (!readWhole(templatePath, templateText)) {
    problems.push_back(templatePath + ": cannot be read");
    return false;
  }

  Contents page;
  for (const web_page::PageFile &file : web_page::pageFiles()) {
    const std::string name = file.name;
    if (name == "index.html")
      page.push_back(Entry{name, "", web_page::indexHtml(templateText, title, "", configuration),
                           false, "the web page"});
    else if (name == web_page::DATA)
      page.push_back(Entry{name, "", std::move(data), false, "the web page's data"});
    else
      page.push_back(Entry{name, tree + "/" + file.inTree, "", false, "the web page's " + name});
  }
  page.push_back(Entry{RELEASE_TEXT, "", webText(title, group), false, "the release's text"});
  contents = std::move(page);
  return true;
}

} // namespace pack
