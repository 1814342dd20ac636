// Writing a user's file whole or not at all, on top of the files seam's calls, the same on
// every side: a temporary file beside it, flushed to disk, renamed over the old one, and the
// directory flushed after the rename.
#include "platform/files.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool writeFileAtomically(const std::string &path, const std::string &content, std::string &error) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = createUnique(temp, 0644);
  if (fd < 0) {
    error = path + ": cannot create a temporary file: " + strerror(errno);
    return false;
  }
  if (!writeAll(fd, content.data(), content.size())) {
    error = path + ": write failed: " + strerror(errno);
    closeFile(fd);
    removeFile(temp);
    return false;
  }
  // The data must be on disk before the rename makes it the file: a crash then leaves either
  // the old file or the new one, never a torn one.
  const bool flushed = flushToDisk(fd);
  const int why = errno;
  closeFile(fd);
  if (!flushed) {
    error = path + ": cannot flush: " + strerror(why);
    removeFile(temp);
    return false;
  }
  if (!replaceFile(temp, path)) {
    error = path + ": cannot replace: " + strerror(errno);
    removeFile(temp);
    return false;
  }
  // The rename itself lives in the directory; sync it too (best effort: the file is whole
  // either way).
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  flushDirectory(dir);
  return true;
}

} // namespace platform
