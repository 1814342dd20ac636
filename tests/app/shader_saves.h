// The ways editors save a file, done for real on the file system: written in place, the
// rename-and-backup of vim, `sed -i`, a temporary file renamed over, and truncate then write.
// Each replaces `from` with `to` in the file's text. The last one is two steps, and calls
// `between` after the first, so a test can let a frame pass while the file is empty.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace save_test {

enum class Save { InPlace, VimBackup, SedInPlace, TempRename, TruncateWrite };

inline const char *name(Save kind) {
  switch (kind) {
  case Save::InPlace: return "write in place";
  case Save::VimBackup: return "vim: rename to a backup, write anew";
  case Save::SedInPlace: return "sed -i";
  case Save::TempRename: return "temporary file renamed over";
  case Save::TruncateWrite: return "truncate, then write";
  }
  return "?";
}

inline const Save allSaves[] = {Save::InPlace, Save::VimBackup, Save::SedInPlace, Save::TempRename,
                                Save::TruncateWrite};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool writeAll(int fd, const std::string &text) {
  return write(fd, text.data(), text.size()) == ssize_t(text.size());
}

inline bool writeNew(const std::string &path, const std::string &text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  const bool written = writeAll(fd, text);
  return close(fd) == 0 && written;
}

// Saves the file at `path` with its first `from` replaced by `to`. False when a step failed.
inline bool save(Save kind, const std::string &path, const std::string &from,
                 const std::string &to, const std::function<void()> &between = [] {}) {
  std::string text = slurp(path);
  const size_t at = text.find(from);
  if (at == std::string::npos)
    return false;
  text.replace(at, from.size(), to);
  const std::string directory = path.substr(0, path.rfind('/'));
  switch (kind) {
  case Save::InPlace: {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
      return false;
    const bool written = writeAll(fd, text) && ftruncate(fd, off_t(text.size())) == 0;
    return close(fd) == 0 && written;
  }
  case Save::VimBackup: {
    // vim first checks that it may create files in the directory.
    const std::string probe = directory + "/4913";
    if (!writeNew(probe, "") || unlink(probe.c_str()) != 0)
      return false;
    const std::string backup = path + "~";
    return rename(path.c_str(), backup.c_str()) == 0 && writeNew(path, text) &&
           unlink(backup.c_str()) == 0;
  }
  case Save::SedInPlace:
    return std::system(("sed -i 's/" + from + "/" + to + "/' '" + path + "'").c_str()) == 0;
  case Save::TempRename: {
    const std::string temporary = directory + "/.save-in-progress.tmp";
    return writeNew(temporary, text) && rename(temporary.c_str(), path.c_str()) == 0;
  }
  case Save::TruncateWrite: {
    if (!writeNew(path, ""))
      return false;
    between();
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0)
      return false;
    const bool written = writeAll(fd, text);
    return close(fd) == 0 && written;
  }
  }
  return false;
}

} // namespace save_test
