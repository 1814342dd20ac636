// Files on POSIX; see platform/files.h. Descriptors are opened with O_CLOEXEC, and the
// reading ones with O_NONBLOCK, which is cleared again once the open has returned.
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Wraps the POSIX file calls, turning their results into a bool, a descriptor or a byte count and
// leaving the reason for a failure in errno. fileStatus and descriptorStatus both pass their stat
// result through fill, so a path and an open descriptor are described alike. A file that must
// appear whole goes through createUnique, writeAll, flushToDisk, replaceFile and flushDirectory in
// that order. No state is kept between calls; callers own the descriptors they get and end them
// with closeFile.
void fill(const struct stat &st, FileStatus &status) {
  status.kind = S_ISREG(st.st_mode)                         ? FileKind::Regular
                : S_ISDIR(st.st_mode)                       ? FileKind::Directory
                : S_ISFIFO(st.st_mode)                      ? FileKind::Fifo
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? FileKind::Device
                                                            : FileKind::Other;
  status.size = st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
  status.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status.identity = std::uint64_t(st.st_ino);
  status.volume = std::uint64_t(st.st_dev);
  status.links = unsigned(st.st_nlink);
  // The mask 07777 takes in the setuid, setgid and sticky bits, so exactly 0600 passes: 0644 or
  // 04600 does not.
  status.ownPrivate = st.st_uid == geteuid() && (st.st_mode & 07777) == 0600;
}

} // namespace

bool fileStatus(const std::string &path, FileStatus &status, bool followLinks) {
  struct stat st;
  if ((followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
    return false;
  fill(st, status);
  return true;
}

bool isDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool canWriteInto(const std::string &path) { return access(path.c_str(), W_OK | X_OK) == 0; }

int openForReading(const std::string &path, bool followLinks) {
  const int descriptor =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  // O_NONBLOCK served to let a FIFO without a writer open at once; left on, a read with no data
  // yet could fail with EAGAIN.
  if (descriptor >= 0)
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

bool lockExclusive(int descriptor) { return flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

bool isTerminal(std::FILE *stream) { return isatty(fileno(stream)) == 1; }

bool descriptorStatus(int descriptor, FileStatus &status) {
  struct stat st;
  if (fstat(descriptor, &st) != 0)
    return false;
  fill(st, status);
  return true;
}

long readSome(int descriptor, void *into, std::size_t size) {
  for (;;) {
    const ssize_t n = read(descriptor, into, size);
    // A signal before any byte arrived gives EINTR and the read is tried again; 0 at the end and
    // other errors go to the caller.
    if (n >= 0 || errno != EINTR)
      return long(n);
  }
}

long readAt(int descriptor, void *into, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = pread(descriptor, into, size, off_t(offset));
    if (n >= 0 || errno != EINTR)
      return long(n);
  }
}

bool rewind(int descriptor) { return lseek(descriptor, 0, SEEK_SET) == 0; }

void closeFile(int descriptor) {
  if (descriptor >= 0)
    close(descriptor);
}

int createUnique(std::string &pattern, unsigned mode) {
  // mkostemp writes the chosen name into the string itself and creates the file as 0600; fchmod
  // then sets `mode` exactly, since the umask does not apply to it.
  const int descriptor = mkostemp(&pattern[0], O_CLOEXEC);
  if (descriptor >= 0)
    fchmod(descriptor, mode_t(mode));
  return descriptor;
}

void permitLikeNewFile(const std::string &path) {
  // The umask can be read only by setting it, hence the 0 and the immediate restore; with 022 the
  // file gets 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(path.c_str(), 0666 & ~mask);
}

bool writeAll(int descriptor, const void *data, std::size_t size) {
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = write(descriptor, at, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    // A write may take fewer bytes than offered: of 10 with 4 taken, the next round offers the
    // last 6.
    at += n;
    size -= std::size_t(n);
  }
  return true;
}

bool flushToDisk(int descriptor) { return fsync(descriptor) == 0; }

bool flushToDisk(std::FILE *file) { return fsync(fileno(file)) == 0; }

bool flushDirectory(const std::string &path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  const int result = fsync(descriptor);
  // close may overwrite errno, so the reason fsync failed is kept across it.
  const int error = errno;
  close(descriptor);
  errno = error;
  return result == 0;
}

bool flushFileToDisk(const std::string &path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  const bool flushed = fsync(descriptor) == 0;
  const int error = errno;
  close(descriptor);
  errno = error;
  return flushed;
}

bool makePrivateDirectory(std::string &pattern) { return mkdtemp(&pattern[0]) != nullptr; }

bool replaceFile(const std::string &from, const std::string &to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string &path) { return unlink(path.c_str()) == 0; }

bool makeDirectory(const std::string &path) { return mkdir(path.c_str(), 0777) == 0; }

bool listDirectory(const std::string &path, std::vector<std::string> &names) {
  DIR *listing = opendir(path.c_str());
  if (!listing)
    return false;
  while (const dirent *entry = readdir(listing)) {
    const std::string name = entry->d_name;
    // Names are appended; whatever `names` already held stays.
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(listing);
  return true;
}

} // namespace platform
