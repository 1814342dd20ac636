// Watching directories for saved files: which file names were written and closed, or renamed
// into place (editors that save by renaming a new file over the old are seen too). inotify on
// Linux (posix/file_watch.cpp), ReadDirectoryChangesW on Windows (win/file_watch.cpp), where
// a file's writes are reported as they happen rather than at its close (reportsClose() says
// which). Never blocks; one thread uses a watch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class FileWatch {
public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch &) = delete;
  FileWatch &operator=(const FileWatch &) = delete;

  // False when the system gives no watch (none left, no support): callers poll instead.
  bool start();
  // Watches the directory `path`: its watch number, the same for the same directory, or -1
  // when it cannot be watched.
  int add(const std::string &path);
  // True where a save is reported once, at its close or rename (inotify); false where every
  // write is (Windows), so that a caller waits for the writes to go quiet.
  bool reportsClose() const;
  // Calls `saved` with the watch number and the file's name for every save since the last
  // call, and with -1 and "" when events were lost (any file may have been saved). True when
  // anything at all was reported.
  bool take(const std::function<void(int watch, const std::string &name)> &saved);
  // What a wakeup (wakeup.h) waits on for this watch's events: the inotify descriptor; -1 where
  // there is none to wait on (Windows, or a watch not started).
  std::intptr_t descriptor() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace platform
