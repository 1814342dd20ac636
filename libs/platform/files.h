// Files as the player, the editor and the exporter use them: a file's kind, size and stamps,
// descriptors opened for reading without waiting on a FIFO and always in binary mode (a
// Windows text-mode descriptor would change the bytes, and the MPEG decoder then decodes
// nothing), writes flushed to the disk, a finished file renamed over the old one in one step,
// directories made and listed. POSIX in posix/files.cpp, Windows (its C runtime and the Win32
// calls it lacks) in win/files.cpp. Paths are UTF-8 on both. Every call that fails returns
// false or -1 with the reason in errno, so std::strerror(errno) describes it on both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

enum class FileKind { Regular, Directory, Fifo, Device, Other };

struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0; // the last modification, in nanoseconds since 1970
  std::uint64_t identity = 0;  // the file itself (its inode), to tell a file renamed into place
  std::uint64_t volume = 0;    // the file system it is on
  unsigned links = 1;          // names it has; 0 once it has been removed
  bool ownPrivate = false;     // this user's, readable and writable by this user only
};

// The status of the file at `path`, following symbolic links (`followLinks` false: the link
// itself).
bool fileStatus(const std::string &path, FileStatus &status, bool followLinks = true);
bool isDirectory(const std::string &path);
// True when this user may create files in the directory `path`.
bool canWriteInto(const std::string &path);

// A descriptor of the file at `path` for reading: binary, not inherited by children, and
// opened without waiting (a FIFO does not hold the open); reads then wait as usual. With
// `followLinks` false a symbolic link is not opened at all.
int openForReading(const std::string &path, bool followLinks = true);
// Takes the file's exclusive lock without waiting; false with EWOULDBLOCK while another holds
// it. The system drops it when the descriptor closes, however the process ends.
bool lockExclusive(int descriptor);
// True when `stream` goes to a terminal (a console), not a file or a pipe.
bool isTerminal(std::FILE *stream);
bool descriptorStatus(int descriptor, FileStatus &status);
// Reads at most `size` bytes: the bytes read, 0 at the end, -1 on an error.
long readSome(int descriptor, void *into, std::size_t size);
// Reads at most `size` bytes at `offset` without moving the file position.
long readAt(int descriptor, void *into, std::size_t size, std::uint64_t offset);
bool rewind(int descriptor);
void closeFile(int descriptor);

// Creates a new file at `pattern` (a path ending in "XXXXXX", replaced by characters that make
// it unique; `pattern` then names it) for writing, binary, not inherited, with permissions
// `mode` (rw-r--r-- is 0644); a descriptor or -1.
int createUnique(std::string &pattern, unsigned mode);
// Gives a file made private (createUnique with 0600) the permissions any new file of this user
// gets (0666 less the umask), where files have permissions of their own.
void permitLikeNewFile(const std::string &path);
// Writes all `size` bytes; false on an error.
bool writeAll(int descriptor, const void *data, std::size_t size);
// Puts what was written to the file on the disk.
bool flushToDisk(int descriptor);
bool flushToDisk(std::FILE *file);
// Puts the directory's entries (the renames in it) on the disk, where the system needs that
// asked; true where it keeps them itself.
bool flushDirectory(const std::string &path);
// Puts the file at `path` on the disk.
bool flushFileToDisk(const std::string &path);
// Makes a new directory at `pattern` (a path ending in "XXXXXX", replaced so that it is new;
// `pattern` then names it) that only this user can enter.
bool makePrivateDirectory(std::string &pattern);
// Writes `content` to `path` whole or not at all: a temporary file beside it
// ("<path>.tmp-XXXXXX"), flushed to disk, then renamed over it. False with the reason, naming
// the file, and nothing left behind.
bool writeFileAtomically(const std::string &path, const std::string &content, std::string &error);
// Gives the file at `from` the name `to` in one step, replacing a file there.
bool replaceFile(const std::string &from, const std::string &to);
bool removeFile(const std::string &path);
// Makes the directory `path` (its parent must exist); false with EEXIST when there is one.
bool makeDirectory(const std::string &path);
// The names in the directory `path`, without "." and "..".
bool listDirectory(const std::string &path, std::vector<std::string> &names);

} // namespace platform
