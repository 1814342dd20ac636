// The release's names checked before anything is written; see contents.h.
#include "contents.h"

#include <cctype>
#include <map>

namespace pack {

namespace {

// The cast matters because tolower accepts only EOF and unsigned char values; a byte of a UTF-8
// name can be negative as a plain char.
std::string lower(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Why Windows cannot give a file or folder this name, or "".
std::string windowsProblem(const std::string &part) {
  static const std::string FORBIDDEN = "<>:\"|?*";
  for (const char c : part) {
    // Compared unsigned, so bytes from 0x80 up, as in UTF-8 names, do not count as control
    // characters.
    if (static_cast<unsigned char>(c) < 0x20)
      return "has a control character, which Windows does not allow in a file's name";
    if (FORBIDDEN.find(c) != std::string::npos)
      return std::string("has a \"") + c + "\", which Windows does not allow in a file's name";
  }
  if (part.back() == '.' || part.back() == ' ')
    return std::string("ends in \"") + part.back() + "\", which Windows drops from a file's name";
  static const char *const DEVICES[] = {"con", "prn", "aux", "nul", "com1", "com2", "com3",
                                        "com4", "com5", "com6", "com7", "com8", "com9", "lpt1",
                                        "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8",
                                        "lpt9"};
  // The stem ends at the first dot, not the last: "AUX.tar.gz" gives "aux" and is refused, while
  // "auxiliary.png" gives "auxiliary" and passes.
  const std::string stem = lower(part.substr(0, part.find('.')));
  for (const char *device : DEVICES)
    if (stem == device)
      return "is a device's name on Windows, which no file can have";
  return "";
}

} // namespace

std::vector<std::string> nameProblems(const std::string &folder, const Contents &entries) {
  std::vector<std::string> problems;
  const std::string folderProblem = windowsProblem(folder);
  if (!folderProblem.empty())
    problems.push_back(folder + ": the release's folder " + folderProblem);
  // Both maps point into `entries`, which stays unchanged during the call; `names` is keyed by
  // exact name, `folded` by the lowercased one.
  std::map<std::string, const Entry *> names, folded;
  for (const Entry &entry : entries) {
    // emplace keeps the first row of a name, so each later duplicate is reported against that one
    // and skips the checks below, which the first has already been through.
    const auto [at, added] = names.emplace(entry.name, &entry);
    if (!added) {
      problems.push_back(entry.name + ": both " + at->second->why + " and " + entry.why +
                         " would be this file in the release");
      continue;
    }
    // Exact duplicates never get here, so a clash must come from case alone.
    const auto [same, new_] = folded.emplace(lower(entry.name), &entry);
    if (!new_)
      problems.push_back(entry.name + " (" + entry.why + ") and " + same->second->name + " (" +
                         same->second->why +
                         ") differ only in case: unpacked on Windows they would be one file");
    // For "shaders/fragment.glsl", `end` is 7 and then 21, the name's size, which moves `start` to
    // 22 and ends the loop.
    for (std::size_t start = 0; start < entry.name.size();) {
      std::size_t end = entry.name.find('/', start);
      if (end == std::string::npos)
        end = entry.name.size();
      const std::string part = entry.name.substr(start, end - start);
      const std::string problem = windowsProblem(part);
      if (!problem.empty()) {
        problems.push_back(entry.name + ": \"" + part + "\" " + problem + " (" + entry.why + ")");
        // One bad part is enough: a row gets at most one line from this loop.
        break;
      }
      start = end + 1;
    }
  }
  for (const auto &[name, entry] : names) {
    // Searching from name + "/" rather than taking the next key matters because '.' sorts before
    // '/': with "a", "a.txt" and "a/b", the key after "a" is "a.txt", but this finds "a/b".
    const auto next = names.upper_bound(name + "/");
    if (next != names.end() && next->first.rfind(name + "/", 0) == 0)
      problems.push_back(name + ": " + entry->why + " would be a file where " +
                         next->second->why + " needs a folder in the release");
  }
  return problems;
}

} // namespace pack
