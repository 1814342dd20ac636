// Temporary directories for tests and benchmarks: a fresh empty directory that is removed
// with everything in it, a guard that makes a directory the working directory for a while
// (track files, the log file and the player's paths are relative to it), and whole-file
// reads and writes.
#pragma once

#include <string>

namespace test_support {

class TempDir {
public:
  TempDir();  // a new directory under the system's temporary directory; see ok()
  ~TempDir(); // removes it with everything in it
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  // False when no directory could be made.
  bool ok() const { return !root.empty(); }
  const std::string &path() const { return root; }
  std::string file(const std::string &name) const { return root + "/" + name; }
  // Writes `content` to the file `name` inside the directory; false when it cannot.
  bool write(const std::string &name, const std::string &content) const;

private:
  std::string root;
};

// Enters `dir` on construction and returns to the previous working directory on destruction.
class WorkingDirectory {
public:
  explicit WorkingDirectory(const std::string &dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory &) = delete;
  WorkingDirectory &operator=(const WorkingDirectory &) = delete;

  bool ok() const { return entered; }

private:
  std::string previous;
  bool entered = false;
};

// The whole file; empty when it cannot be read.
std::string readFile(const std::string &path);
// Replaces the file's content; false when it cannot be written.
bool writeFile(const std::string &path, const std::string &content);
bool fileExists(const std::string &path);

} // namespace test_support

// The names the tests used before these helpers had a namespace.
using test_support::TempDir;
using test_support::WorkingDirectory;
