// Temporary directories and whole-file access; see temp_dir.h.
#include "temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace test_support {

// Wraps directories and whole files so that failures show as ok(), false or empty text instead of
// exceptions from the filesystem calls; each guard undoes its constructor's change in its
// destructor.
TempDir::TempDir() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::string pattern = ((error ? fs::path("/tmp") : base) / "shader-system-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) != nullptr)
    root = name.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // An empty root means that nothing was created, so there is nothing to remove.
  if (!root.empty())
    fs::remove_all(root, ignored);
}

bool TempDir::write(const std::string &name, const std::string &content) const {
  return writeFile(file(name), content);
}

WorkingDirectory::WorkingDirectory(const std::string &dir) {
  std::error_code error;
  previous = fs::current_path(error).string();
  if (error)
    previous = "/";
  fs::current_path(dir, error);
  entered = !error;
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code error;
  fs::current_path(previous, error);
  if (error)
    std::fprintf(stderr, "cannot return to %s: %s\n", previous.c_str(), error.message().c_str());
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so a late failure such as a full disk still reaches the result.
  out.close();
  return bool(out);
}

bool fileExists(const std::string &path) {
  std::error_code ignored;
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

} // namespace test_support
