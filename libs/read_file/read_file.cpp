// Reading user-named files with the regular-file rule and a size cap; see read_file.h.
// The file is opened so that a FIFO named by mistake cannot hold the open (platform/files.h),
// then its kind is checked on the open descriptor.
#include "read_file.h"

#include "platform/files.h"

#include <cerrno>
#include <cstring>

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
std::string kindProblem(const platform::FileStatus &st, std::size_t cap) {
  switch (st.kind) {
  case platform::FileKind::Directory:
    return "is a directory";
  case platform::FileKind::Fifo:
    return "is a FIFO, not a regular file";
  case platform::FileKind::Device:
    return "is a device, not a regular file";
  case platform::FileKind::Other:
    return "is not a regular file";
  case platform::FileKind::Regular:
    break;
  }
  if (st.size > cap)
    return tooLarge(cap);
  return "";
}

} // namespace

std::string problem(const std::string &path, std::size_t cap) {
  platform::FileStatus st;
  if (!platform::fileStatus(path, st))
    return std::strerror(errno);
  return kindProblem(st, cap);
}

bool whole(const std::string &path, std::size_t cap, std::string &contents, std::string &reason) {
  const int fd = platform::openForReading(path);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  platform::FileStatus st;
  if (!platform::descriptorStatus(fd, st)) {
    reason = std::strerror(errno);
    platform::closeFile(fd);
    return false;
  }
  reason = kindProblem(st, cap);
  if (!reason.empty()) {
    platform::closeFile(fd);
    return false;
  }
  // The size may change while we read: read to the end, but never past the cap.
  std::string text;
  text.reserve(static_cast<std::size_t>(st.size));
  char block[65536];
  for (;;) {
    const long n = platform::readSome(fd, block, sizeof block);
    if (n > 0) {
      if (text.size() + static_cast<std::size_t>(n) > cap) {
        reason = tooLarge(cap);
        break;
      }
      text.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else {
      reason = std::strerror(errno);
      break;
    }
  }
  platform::closeFile(fd);
  if (!reason.empty())
    return false;
  contents.swap(text);
  return true;
}

} // namespace read_file
