// Noticing that a file the player reloads (a shader, an image, the configuration) was saved,
// and which. inotify watches the files' directories for a file
// closed after writing or renamed into place (so editors that save by renaming a new file
// over the old are seen), filtered by name; where inotify cannot be had, the files' nanosecond
// modification times are polled every 250 ms. Either way a save is reported once, after its
// events have gone quiet, so an editor that writes in several steps causes one rebuild.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class ShaderWatch {
public:
  using Clock = std::chrono::steady_clock;
  enum class Method { Notify, Poll };

  static constexpr std::chrono::milliseconds QUIET{50};
  static constexpr std::chrono::milliseconds POLL_INTERVAL{250};

  // Watches the files at `paths`. Notify falls back to Poll when inotify cannot be had (no
  // instance left, a directory that cannot be watched).
  explicit ShaderWatch(const std::vector<std::string> &paths, Method preferred = Method::Notify);
  ~ShaderWatch();
  ShaderWatch(const ShaderWatch &) = delete;
  ShaderWatch &operator=(const ShaderWatch &) = delete;

  Method method() const { return notify >= 0 ? Method::Notify : Method::Poll; }

  // Called once per frame; never blocks. Once per save, at the first call after its events
  // have been quiet for QUIET (Notify) or after a poll that saw no further change (Poll): the
  // paths (as given) of the files saved since the last report, in the order given; else none.
  // A burst of saves to several files is one report.
  std::vector<std::string> savedFiles(Clock::time_point now);
  // The same, true when any file was saved.
  bool saved(Clock::time_point now);

private:
  struct Watched {
    int descriptor = -1;     // inotify watch of the file's directory
    std::string name;        // the file's name within it
    std::string path;
    struct timespec modified {};
    ino_t inode = 0;
    off_t size = -1;
    bool touched = false;    // saved since the last report
  };

  bool settled(Clock::time_point now);

  bool startNotify();
  bool drainEvents(); // true when an event named a watched file
  bool stampsChanged();

  std::vector<Watched> files;
  int notify = -1;
  bool pending = false;
  Clock::time_point lastEvent{};
  Clock::time_point lastPoll{};
};
