// Watching directories with inotify; see platform/file_watch.h. A file closed after writing
// (IN_CLOSE_WRITE) or renamed into the directory (IN_MOVED_TO) is a save.
#include "platform/file_watch.h"

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

struct FileWatch::Impl {
  int descriptor = -1;
};

FileWatch::FileWatch() : impl(std::make_unique<Impl>()) {}

FileWatch::~FileWatch() {
  if (impl->descriptor >= 0)
    close(impl->descriptor);
}

bool FileWatch::start() {
  if (impl->descriptor < 0)
    impl->descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return impl->descriptor >= 0;
}

int FileWatch::add(const std::string &path) {
  if (impl->descriptor < 0)
    return -1;
  // Two files in one directory share its watch: inotify gives the same descriptor.
  return inotify_add_watch(impl->descriptor, path.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
}

bool FileWatch::reportsClose() const { return true; }

std::intptr_t FileWatch::descriptor() const { return impl->descriptor; }

bool FileWatch::take(const std::function<void(int watch, const std::string &name)> &saved) {
  if (impl->descriptor < 0)
    return false;
  bool seen = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(impl->descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return seen; // EAGAIN: nothing more queued
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        seen = true;
        saved(-1, "");
      }
      if (event->len == 0)
        continue;
      seen = true;
      saved(event->wd, event->name);
    }
  }
}

} // namespace platform
