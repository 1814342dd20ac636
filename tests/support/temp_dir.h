// Temporary directories for tests: a fresh empty directory under /tmp that is removed with
// everything in it, and a guard that makes a directory the working directory for a while
// (track files, the log file and the player's paths are relative to it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/shader-system-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    root = made ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!root.empty())
      std::filesystem::remove_all(root, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  // False when no directory could be made.
  bool ok() const { return !root.empty(); }
  const std::string &path() const { return root; }
  std::string file(const std::string &name) const { return root + "/" + name; }
  void write(const std::string &name, const std::string &content) const {
    std::ofstream(file(name), std::ios::binary) << content;
  }

private:
  std::string root;
};

// Enters `dir` on construction and returns to the previous working directory on destruction.
class WorkingDirectory {
public:
  explicit WorkingDirectory(const std::string &dir) {
    char here[4096];
    previous = getcwd(here, sizeof here) ? here : "/";
    entered = chdir(dir.c_str()) == 0;
  }
  ~WorkingDirectory() {
    if (chdir(previous.c_str()) != 0)
      std::perror("chdir back");
  }
  WorkingDirectory(const WorkingDirectory &) = delete;
  WorkingDirectory &operator=(const WorkingDirectory &) = delete;

  bool ok() const { return entered; }

private:
  std::string previous;
  bool entered = false;
};
