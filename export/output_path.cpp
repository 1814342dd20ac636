// The output's checks, its temporary file and the sweep of left temporaries; see
// output_path.h. A running export holds an exclusive lock on its temporary, which the system
// drops when the process dies however it dies: a temporary nobody holds is a killed export's.
#include "output_path.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"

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
  platform::FileStatus st;
  if (!platform::fileStatus(folder, st))
    return reason(path, errno);
  if (st.kind != platform::FileKind::Directory)
    return reason(path, ENOTDIR);
  if (!platform::canWriteInto(folder))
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
  platform::FileStatus st;
  if (platform::fileStatus(path, st) && st.kind == platform::FileKind::Directory)
    return reason(path, EISDIR);
  return folderProblem(folderOf(path), path);
}

std::string framesPathProblem(const std::string &directory) {
  platform::FileStatus st;
  if (platform::fileStatus(directory, st)) {
    if (st.kind != platform::FileKind::Directory)
      return directory + ": not a directory";
    if (!platform::canWriteInto(directory))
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
    const int file = platform::createUnique(made, 0600);
    if (file < 0) {
      error = reason(path, errno);
      return false;
    }
    const bool locked = platform::lockExclusive(file);
    platform::FileStatus st;
    // A file system without locks still gets its video; only the sweep's safety is lost.
    if ((locked || errno != EWOULDBLOCK) && platform::descriptorStatus(file, st) && st.links > 0) {
      name = made;
      descriptor = file;
      return true;
    }
    platform::removeFile(made);
    platform::closeFile(file);
  }
  error = path + ": no temporary file could be made beside it";
  return false;
}

void TemporaryFile::release() {
  platform::closeFile(descriptor);
  descriptor = -1;
  name.clear();
}

int removeLeftTemporaries(const std::string &path) {
  const std::string folder = folderOf(path);
  const std::string prefix = "." + nameOf(path) + ".";
  std::vector<std::string> entries;
  if (!platform::listDirectory(folder, entries))
    return 0;
  int removed = 0;
  for (const std::string &entry : entries) {
    if (!temporaryName(entry, prefix))
      continue;
    const std::string file = folder + "/" + entry;
    const int held = platform::openForReading(file, false);
    if (held < 0)
      continue;
    // Ours as they are made: a regular file of this user, readable by no one else.
    platform::FileStatus st, now;
    if (platform::descriptorStatus(held, st) && st.kind == platform::FileKind::Regular &&
        st.ownPrivate && platform::lockExclusive(held) && platform::fileStatus(file, now, false) &&
        now.volume == st.volume && now.identity == st.identity && platform::removeFile(file))
      ++removed;
    platform::closeFile(held);
  }
  return removed;
}

} // namespace video_export
