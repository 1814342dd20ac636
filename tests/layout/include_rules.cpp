// The include rules; see include_rules.h. Paths are kept relative to the root, with '/'.
#include "include_rules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace layout {

namespace {

namespace fs = std::filesystem;

// The folders whose code is checked; tests and benchmarks may include anything below them.
const char *const checkedFolders[] = {"libs", "src", "export", "editor", "pack"};

bool isCode(const fs::path &path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".cpp";
}

// The name between `open` and `close` on a line `#include <open>name<close>` (spaces allowed
// around '#'), else "".
std::string includedName(const std::string &line, char open, char close) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#')
    return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0)
    return "";
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != open)
    return "";
  const size_t end = line.find(close, at + 1);
  return end == std::string::npos || end == at + 1 ? "" : line.substr(at + 1, end - at - 1);
}

// The file named by a line `#include "file"`, else "".
std::string quotedInclude(const std::string &line) { return includedName(line, '"', '"'); }

// The header named by a line `#include <file>`, else "".
std::string systemInclude(const std::string &line) { return includedName(line, '<', '>'); }

// Headers of one system, which only the platform seams include: whole names, and folders
// (ending in '/') whose every header is one.
const char *const platformHeaders[] = {
    // POSIX and Linux
    "unistd.h", "fcntl.h", "poll.h", "netdb.h", "spawn.h", "dirent.h", "dlfcn.h", "malloc.h",
    "pthread.h", "termios.h", "strings.h", "pwd.h", "grp.h", "sched.h", "semaphore.h",
    "libgen.h", "syslog.h", "wait.h", "sys/", "netinet/", "arpa/", "linux/",
    // The window and sound systems below GLFW and SDL
    "X11/", "alsa/", "GLFW/glfw3native.h",
    // Windows
    "windows.h", "winsock2.h", "ws2tcpip.h", "mstcpip.h", "io.h", "direct.h", "share.h",
    "process.h", "shlobj.h", "shellapi.h"};

bool isPlatformHeader(const std::string &header) {
  for (const char *known : platformHeaders) {
    const std::string name = known;
    if (name.back() == '/' ? header.compare(0, name.size(), name) == 0 : header == name)
      return true;
  }
  return false;
}

std::string firstPart(const std::string &path) { return path.substr(0, path.find('/')); }

// "libs/<name>" for a library's file, else the program's folder ("src", "export", "editor", "pack").
std::string home(const std::string &path) {
  if (firstPart(path) != "libs")
    return firstPart(path);
  const std::size_t second = path.find('/', 5);
  return path.substr(0, second);
}

std::string withoutExtension(const std::string &path) {
  return path.substr(0, path.rfind('.'));
}

class Tree {
public:
  explicit Tree(const std::string &root) : root(root) {
    for (const char *folder : checkedFolders) {
      std::error_code error;
      if (!fs::is_directory(fs::path(root) / folder, error))
        continue;
      for (fs::recursive_directory_iterator it(fs::path(root) / folder, error), end;
           !error && it != end; it.increment(error))
        if (it->is_regular_file() && isCode(it->path()))
          files.insert(fs::relative(it->path(), root).generic_string());
    }
  }

  // The tree's file an include of `file` names, or "" when it names none here.
  std::string resolve(const std::string &file, const std::string &include) const {
    std::vector<std::string> candidates;
    const std::string folder = fs::path(file).parent_path().generic_string();
    candidates.push_back(folder + "/" + include);
    candidates.push_back(home(file) + "/" + include);
    const std::size_t slash = include.find('/');
    if (slash != std::string::npos)
      candidates.push_back("libs/" + include);
    else
      for (const std::string &known : files)
        if (firstPart(known) == "libs" && fs::path(known).filename() == include &&
            fs::path(known).parent_path().generic_string() == home(known))
          candidates.push_back(known);
    // Last, a program's folder: found there only when an include path of the build reaches
    // into a program, which the rules then refuse.
    for (const char *program : {"src", "export", "editor", "pack"})
      candidates.push_back(std::string(program) + "/" + include);
    for (std::string candidate : candidates) {
      candidate = fs::path(candidate).lexically_normal().generic_string();
      if (files.count(candidate) != 0)
        return candidate;
    }
    return "";
  }

  // Every `#include <...>` of a system's own header outside libs/platform/: file -> header.
  std::vector<std::pair<std::string, std::string>> platformIncludes() const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string &file : files) {
      if (home(file) == "libs/platform")
        continue;
      std::ifstream in(fs::path(root) / file);
      std::string text;
      while (std::getline(in, text))
        if (const std::string header = systemInclude(text); isPlatformHeader(header))
          found.emplace_back(file, header);
    }
    return found;
  }

  // Every resolved include: file -> included file.
  std::vector<std::pair<std::string, std::string>> includes() const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string &file : files) {
      std::ifstream in(fs::path(root) / file);
      std::string text;
      while (std::getline(in, text))
        if (const std::string quoted = quotedInclude(text); !quoted.empty()) {
          const std::string target = resolve(file, quoted);
          if (!target.empty())
            found.emplace_back(file, target);
        }
    }
    return found;
  }

private:
  std::string root;
  std::set<std::string> files;
};

// A circle among modules, each as its path without extension, found by depth-first search;
// each circle is reported once, from its least module.
std::vector<std::vector<std::string>> circles(
    const std::map<std::string, std::set<std::string>> &edges) {
  std::vector<std::vector<std::string>> found;
  std::set<std::vector<std::string>> seen;
  std::map<std::string, int> state; // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string &)> visit = [&](const std::string &module) {
    state[module] = 1;
    path.push_back(module);
    const auto out = edges.find(module);
    if (out != edges.end())
      for (const std::string &next : out->second) {
        if (state[next] == 1) {
          std::vector<std::string> circle(std::find(path.begin(), path.end(), next), path.end());
          std::rotate(circle.begin(), std::min_element(circle.begin(), circle.end()),
                      circle.end());
          if (seen.insert(circle).second)
            found.push_back(circle);
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    path.pop_back();
    state[module] = 2;
  };
  for (const auto &entry : edges)
    if (state[entry.first] == 0)
      visit(entry.first);
  return found;
}

} // namespace

std::vector<std::string> includeProblems(const std::string &root) {
  const Tree tree(root);
  std::vector<std::string> problems;
  std::map<std::string, std::set<std::string>> modules;
  std::set<std::string> withSource;
  for (const auto &[file, target] : tree.includes())
    if (fs::path(file).extension() == ".cpp")
      withSource.insert(withoutExtension(file));
  for (const auto &[file, target] : tree.includes()) {
    const std::string from = home(file), to = home(target);
    if (firstPart(from) == "libs" && firstPart(to) != "libs")
      problems.push_back(file + " includes " + target + ": a library includes a program's file");
    else if (firstPart(from) != "libs" && firstPart(to) != "libs" && from != to)
      problems.push_back(file + " includes " + target + ": a program includes another's file");
    const std::string a = withoutExtension(file), b = withoutExtension(target);
    // A header without a source file of its own declares what other modules define: it ends
    // a path of the circle search instead of leading back into them.
    if (a != b && withSource.count(a) != 0)
      modules[a].insert(b);
  }
  for (const auto &[file, header] : tree.platformIncludes())
    problems.push_back(file + " includes <" + header +
                       ">: a system's own header outside the platform seams (libs/platform/)");
  for (const std::vector<std::string> &circle : circles(modules)) {
    std::string text = "include circle:";
    for (const std::string &module : circle)
      text += " " + module + " ->";
    problems.push_back(text + " " + circle.front());
  }
  return problems;
}

} // namespace layout
