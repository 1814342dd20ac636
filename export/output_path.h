// Where an export's output goes: the checks made before anything is read or drawn, the hidden
// temporary file a video is written to, and the sweep of the temporaries that killed exports
// left beside the same output.
#pragma once

#include <string>

namespace video_export {

// Why a video cannot be written at `path`, as "path: reason", or "" when it can: the path is
// an existing directory, its folder is missing or not a directory, or the folder is not
// writable.
std::string videoPathProblem(const std::string &path);

// The same for a frames directory: it may exist (then a writable directory) or be missing
// (then its parent a writable directory, where it is made).
std::string framesPathProblem(const std::string &directory);

// The hidden file a video is written to: ".NAME.XXXXXX" beside `path`, private, and locked
// for as long as this object holds it, so that another export tells a running export's file
// from a killed one's.
class TemporaryFile {
public:
  TemporaryFile() = default;
  ~TemporaryFile() { release(); }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  // Makes and locks the file. False with "path: reason" in `error`.
  bool create(const std::string &path, std::string &error);
  // Drops the lock; the file, if still there, is the caller's to rename or remove.
  void release();

  const std::string &path() const { return name; }

private:
  std::string name;
  int descriptor = -1;
};

// Removes what killed exports to `path` left: files named as TemporaryFile names them that no
// running export holds. Other files, however alike, are kept. Returns how many were removed.
int removeLeftTemporaries(const std::string &path);

} // namespace video_export
