// Reading user-named files with the regular-file rule and a size cap; see read_file.h.
// The file is opened non-blocking so that a FIFO named by mistake cannot hold the open, then
// its kind is checked on the open descriptor.
#include "read_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace read_file {

namespace {

std::string sizeText(std::size_t bytes) {
  if (bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (1u << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string tooLarge(std::size_t cap) { return "is larger than " + sizeText(cap); }

// What is wrong with a file of this status, or "".
std::string kindProblem(const struct stat &st, std::size_t cap) {
  if (S_ISDIR(st.st_mode))
    return "is a directory";
  if (S_ISFIFO(st.st_mode))
    return "is a FIFO, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return "is a device, not a regular file";
  if (!S_ISREG(st.st_mode))
    return "is not a regular file";
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > cap)
    return tooLarge(cap);
  return "";
}

} // namespace

std::string problem(const std::string &path, std::size_t cap) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return std::strerror(errno);
  return kindProblem(st, cap);
}

bool whole(const std::string &path, std::size_t cap, std::string &contents, std::string &reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
    close(fd);
    return false;
  }
  reason = kindProblem(st, cap);
  if (!reason.empty()) {
    close(fd);
    return false;
  }
  // The size may change while we read: read to the end, but never past the cap.
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char block[65536];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n > 0) {
      if (text.size() + static_cast<std::size_t>(n) > cap) {
        reason = tooLarge(cap);
        break;
      }
      text.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      reason = std::strerror(errno);
      break;
    }
  }
  close(fd);
  if (!reason.empty())
    return false;
  contents.swap(text);
  return true;
}

} // namespace read_file
