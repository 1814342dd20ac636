// Files on Windows; see platform/files.h. Descriptors are the C runtime's, always opened with
// _O_BINARY and _O_NOINHERIT; statuses come from the file's own information (100 ns stamps,
// its index and volume); a rename over an existing file is MoveFileExW, which the C runtime's
// rename refuses to do. Win32 failures are turned into errno values.
#include "platform/files.h"

#include <windows.h>

#include "text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace platform {

namespace {

using win::narrow;
using win::wide;

// errno for the thread's last Win32 error.
void setErrno() {
  switch (GetLastError()) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_NETPATH:
    errno = ENOENT;
    break;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    errno = EACCES;
    break;
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS:
    errno = EEXIST;
    break;
  case ERROR_DIRECTORY:
    errno = ENOTDIR;
    break;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    errno = ENOSPC;
    break;
  case ERROR_NOT_SAME_DEVICE:
    errno = EXDEV;
    break;
  case ERROR_DIR_NOT_EMPTY:
    errno = ENOTEMPTY;
    break;
  default:
    errno = EIO;
    break;
  }
}

std::int64_t nanoseconds(const FILETIME &time) {
  // 100 ns steps since 1601; the epoch of 1970 is 11644473600 s later.
  const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (std::int64_t(ticks) - 116444736000000000LL) * 100;
}

void fill(HANDLE file, const BY_HANDLE_FILE_INFORMATION &info, FileStatus &status) {
  const DWORD type = GetFileType(file);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    status.kind = FileKind::Directory;
  else if (type == FILE_TYPE_DISK)
    status.kind = FileKind::Regular;
  else if (type == FILE_TYPE_PIPE)
    status.kind = FileKind::Fifo;
  else if (type == FILE_TYPE_CHAR)
    status.kind = FileKind::Device;
  else
    status.kind = FileKind::Other;
  status.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modifiedNs = nanoseconds(info.ftLastWriteTime);
  status.identity = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.volume = info.dwVolumeSerialNumber;
  status.links = unsigned(info.nNumberOfLinks);
  // Files have no mode bits here; a file this user could open is taken as the user's.
  status.ownPrivate = status.kind == FileKind::Regular;
}

bool statusOfHandle(HANDLE file, FileStatus &status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    setErrno();
    return false;
  }
  fill(file, info, status);
  return true;
}

// Names for a pattern ending in six X, the X drawn anew for each, for a caller that takes the
// first one that is free: Windows has no mkstemp or mkdtemp.
class UniqueNames {
public:
  static constexpr int ATTEMPTS = 100;
  explicit UniqueNames(const std::string &pattern)
      : stem(pattern.substr(0, pattern.size() - 6)),
        seed(std::uint64_t(GetTickCount64()) ^ (std::uint64_t(GetCurrentProcessId()) << 32)) {}
  std::string next() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = stem;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      name += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    return name;
  }

private:
  std::string stem;
  std::uint64_t seed;
};

} // namespace

bool fileStatus(const std::string &path, FileStatus &status, bool followLinks) {
  // No access asked, every sharing allowed: the status of a file another program holds open.
  const HANDLE file = CreateFileW(
      wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    setErrno();
    return false;
  }
  const bool ok = statusOfHandle(file, status);
  CloseHandle(file);
  return ok;
}

bool isDirectory(const std::string &path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool canWriteInto(const std::string &path) {
  return isDirectory(path) && _waccess(wide(path).c_str(), 2) == 0;
}

int openForReading(const std::string &path, bool followLinks) {
  if (!followLinks) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      errno = ELOOP;
      return -1;
    }
  }
  int descriptor = -1;
  if (_wsopen_s(&descriptor, wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT,
                _SH_DENYNO, 0) != 0)
    return -1;
  return descriptor;
}

bool lockExclusive(int descriptor) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  OVERLAPPED whole{};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                 &whole))
    return true;
  if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
    errno = EWOULDBLOCK;
  else
    setErrno();
  return false;
}

bool isTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

bool descriptorStatus(int descriptor, FileStatus &status) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return statusOfHandle(file, status);
}

long readSome(int descriptor, void *into, std::size_t size) {
  return long(_read(descriptor, into, unsigned(size > 0x40000000u ? 0x40000000u : size)));
}

long readAt(int descriptor, void *into, std::size_t size, std::uint64_t offset) {
  const long long was = _telli64(descriptor);
  if (was < 0 || _lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0)
    return -1;
  const long n = readSome(descriptor, into, size);
  const int error = errno;
  _lseeki64(descriptor, was, SEEK_SET);
  errno = error;
  return n;
}

bool rewind(int descriptor) { return _lseeki64(descriptor, 0, SEEK_SET) == 0; }

void closeFile(int descriptor) {
  if (descriptor >= 0)
    _close(descriptor);
}

int createUnique(std::string &pattern, unsigned) {
  // The characters are drawn anew until a name is free: _O_EXCL makes taking it one step.
  UniqueNames names(pattern);
  for (int attempt = 0; attempt < UniqueNames::ATTEMPTS; ++attempt) {
    const std::string name = names.next();
    int descriptor = -1;
    const errno_t failed =
        _wsopen_s(&descriptor, wide(name).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE);
    if (failed == 0) {
      pattern = name;
      return descriptor;
    }
    if (failed != EEXIST) {
      errno = failed;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

// A file's access here is its folder's, inherited when it was made.
void permitLikeNewFile(const std::string &) {}

bool writeAll(int descriptor, const void *data, std::size_t size) {
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    const int n = _write(descriptor, at, unsigned(size > 0x40000000u ? 0x40000000u : size));
    if (n <= 0)
      return false;
    at += n;
    size -= std::size_t(n);
  }
  return true;
}

bool flushToDisk(int descriptor) { return _commit(descriptor) == 0; }

bool flushToDisk(std::FILE *file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

// NTFS journals its directory entries itself; a directory cannot be flushed by a handle.
bool flushDirectory(const std::string &) { return true; }

bool flushFileToDisk(const std::string &path) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    setErrno();
    return false;
  }
  const bool flushed = FlushFileBuffers(file) != 0;
  if (!flushed)
    setErrno();
  CloseHandle(file);
  return flushed;
}

// A new folder takes its parent's access, which is this user's in the folders a user writes.
bool makePrivateDirectory(std::string &pattern) {
  UniqueNames names(pattern);
  for (int attempt = 0; attempt < UniqueNames::ATTEMPTS; ++attempt) {
    const std::string name = names.next();
    if (_wmkdir(wide(name).c_str()) == 0) {
      pattern = name;
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

bool replaceFile(const std::string &from, const std::string &to) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  setErrno();
  return false;
}

bool removeFile(const std::string &path) { return _wunlink(wide(path).c_str()) == 0; }

bool makeDirectory(const std::string &path) { return _wmkdir(wide(path).c_str()) == 0; }

bool listDirectory(const std::string &path, std::vector<std::string> &names) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    setErrno();
    return false;
  }
  do {
    const std::string name = narrow(found.cFileName);
    if (name != "." && name != "..")
      names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

} // namespace platform
