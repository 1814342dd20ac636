// Noticing that a file the player reloads (a shader, an image, the configuration) was saved,
// and which. The system's watch (platform/file_watch.h: inotify on Linux) watches the files'
// directories for a file closed after writing or renamed into place (so editors that save by
// renaming a new file over the old are seen), filtered by name, and a save is reported at the
// first call after its close or rename: the writes before it, however many, are one save. A
// watch that reports writes as they happen instead (Windows) is waited on until they have
// been quiet for WRITES_QUIET. Where no watch can be had, the files' nanosecond modification
// times are polled every 250 ms, and a save is reported once a poll sees no further change.
#pragma once

#include "platform/file_watch.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ShaderWatch {
public:
  using Clock = std::chrono::steady_clock;
  enum class Method { Notify, Poll };

  // A file its writer closed empty is held this long for the text that usually follows (an
  // editor that truncates, closes, then writes): an empty shader is no picture anyone saves.
  static constexpr std::chrono::milliseconds EMPTY_HOLD{250};
  static constexpr std::chrono::milliseconds POLL_INTERVAL{250};
  static constexpr std::chrono::milliseconds WRITES_QUIET{50};

  // Watches the files at `paths`. Notify falls back to Poll when the system's watch cannot be
  // had (none left, a directory that cannot be watched).
  explicit ShaderWatch(const std::vector<std::string> &paths, Method preferred = Method::Notify);
  ~ShaderWatch();
  ShaderWatch(const ShaderWatch &) = delete;
  ShaderWatch &operator=(const ShaderWatch &) = delete;

  Method method() const { return notify ? Method::Notify : Method::Poll; }
  // What the frame loop's pause (platform/wakeup.h) waits on for saves: the system watch's
  // descriptor; -1 while polling, or where the watch cannot be waited on.
  std::intptr_t descriptor() const { return notify ? notify->descriptor() : -1; }

  // Called once per frame; never blocks. Once per save, at the first call after the file was
  // closed or renamed into place (Notify; a file closed empty waits up to EMPTY_HOLD for more)
  // or after a poll that saw no further change (Poll): the paths (as given) of the files saved
  // since the last report, in the order given; else none. Saves seen in one call are one report.
  std::vector<std::string> savedFiles(Clock::time_point now);
  // The same, true when any file was saved.
  bool saved(Clock::time_point now);
  // Reads the system watch's events without reporting (Notify): true when one of them named a
  // watched file, which a later savedFiles reports as a save. False for other files' events,
  // and always while polling.
  bool takeEvents(Clock::time_point now);

private:
  struct Watched {
    int descriptor = -1;     // the system's watch of the file's directory
    std::string name;        // the file's name within it
    std::string path;
    int64_t modified = 0;    // nanoseconds
    uint64_t inode = 0;
    int64_t size = -1;
    bool touched = false;    // saved since the last report
  };

  bool settled(Clock::time_point now);

  bool startNotify();
  bool drainEvents(); // true when an event named a watched file
  bool stampsChanged();
  bool touchedFileEmpty() const;

  std::vector<Watched> files;
  std::unique_ptr<platform::FileWatch> notify; // null while polling
  bool pending = false;
  Clock::time_point firstEvent{};
  Clock::time_point lastEvent{};
  Clock::time_point lastPoll{};
};
