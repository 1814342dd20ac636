// The output's checks, its temporary file and the sweep of left temporaries; see
// output_path.h. A running export holds an exclusive flock on its temporary, which the kernel
// drops when the process dies however it dies: a temporary nobody holds is a killed export's.
#include "output_path.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace video_export {

namespace {

// The characters mkstemp puts in place of "XXXXXX".
const std::size_t uniqueLength = 6;

// `path` without trailing slashes (but "/" stays "/").
std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string folderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(const std::string &path, int code) { return path + ": " + std::strerror(code); }

// Why nothing can be made in `folder`, as "path: reason", or "".
std::string folderProblem(const std::string &folder, const std::string &path) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0)
    return reason(path, errno);
  if (!S_ISDIR(st.st_mode))
    return reason(path, ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return reason(path, errno);
  return "";
}

// ".NAME." followed by exactly the unique part, letters and digits.
bool temporaryName(const std::string &entry, const std::string &prefix) {
  if (entry.size() != prefix.size() + uniqueLength || entry.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i])))
      return false;
  return true;
}

} // namespace

std::string videoPathProblem(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return reason(path, EISDIR);
  return folderProblem(folderOf(path), path);
}

std::string framesPathProblem(const std::string &directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      return directory + ": not a directory";
    if (access(directory.c_str(), W_OK | X_OK) != 0)
      return reason(directory, errno);
    return "";
  }
  if (errno != ENOENT)
    return reason(directory, errno);
  return folderProblem(folderOf(trimmed(directory)), directory);
}

bool TemporaryFile::create(const std::string &path, std::string &error) {
  release();
  const std::string pattern = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
  // Another export's sweep can take a file between its making and its locking; then the
  // next name is tried.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string made = pattern;
    const int file = mkostemp(&made[0], O_CLOEXEC);
    if (file < 0) {
      error = reason(path, errno);
      return false;
    }
    const bool locked = flock(file, LOCK_EX | LOCK_NB) == 0;
    struct stat st;
    // A file system without locks still gets its video; only the sweep's safety is lost.
    if ((locked || errno != EWOULDBLOCK) && fstat(file, &st) == 0 && st.st_nlink > 0) {
      name = made;
      descriptor = file;
      return true;
    }
    unlink(made.c_str());
    ::close(file);
  }
  error = path + ": no temporary file could be made beside it";
  return false;
}

void TemporaryFile::release() {
  if (descriptor >= 0)
    ::close(descriptor);
  descriptor = -1;
  name.clear();
}

int removeLeftTemporaries(const std::string &path) {
  const std::string folder = folderOf(path);
  const std::string prefix = "." + nameOf(path) + ".";
  DIR *listing = opendir(folder.c_str());
  if (listing == nullptr)
    return 0;
  int removed = 0;
  while (const dirent *entry = readdir(listing)) {
    if (!temporaryName(entry->d_name, prefix))
      continue;
    const std::string file = folder + "/" + entry->d_name;
    const int held = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held < 0)
      continue;
    // Ours as mkstemp makes them: a regular file of this user, readable by no one else.
    struct stat st, now;
    if (fstat(held, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 07777) == 0600 && flock(held, LOCK_EX | LOCK_NB) == 0 &&
        lstat(file.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        unlink(file.c_str()) == 0)
      ++removed;
    ::close(held);
  }
  closedir(listing);
  return removed;
}

} // namespace video_export
