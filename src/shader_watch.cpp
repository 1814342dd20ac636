// Save detection for the files the player reloads; see shader_watch.h.
#include "shader_watch.h"

#include <cerrno>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string directoryOf(const std::string &path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

} // namespace

ShaderWatch::ShaderWatch(const std::vector<std::string> &paths, Method preferred) {
  for (const std::string &path : paths) {
    Watched file;
    file.path = path;
    file.name = std::filesystem::path(path).filename().string();
    files.push_back(file);
  }
  if (preferred == Method::Notify && !startNotify() && notify >= 0) {
    close(notify);
    notify = -1;
  }
  stampsChanged(); // the stamps to compare with from now on
  for (Watched &file : files)
    file.touched = false;
}

ShaderWatch::~ShaderWatch() {
  if (notify >= 0)
    close(notify);
}

bool ShaderWatch::startNotify() {
  notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify < 0)
    return false;
  for (Watched &file : files) {
    // Two files in one directory share its watch: inotify gives the same descriptor.
    file.descriptor =
        inotify_add_watch(notify, directoryOf(file.path).c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    if (file.descriptor < 0)
      return false;
  }
  return true;
}

bool ShaderWatch::drainEvents() {
  bool seen = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(notify, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return seen; // EAGAIN: nothing more queued
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      // Events were dropped: any of them may have been a save.
      if (event->mask & IN_Q_OVERFLOW) {
        seen = true;
        for (Watched &file : files)
          file.touched = true;
      }
      if (event->len == 0)
        continue;
      for (Watched &file : files)
        if (file.descriptor == event->wd && file.name == event->name)
          seen = file.touched = true;
    }
  }
}

bool ShaderWatch::stampsChanged() {
  bool changed = false;
  for (Watched &file : files) {
    struct stat status {};
    if (stat(file.path.c_str(), &status) != 0) {
      // Missing, perhaps mid-save: nothing to build yet; its return will be a change.
      status.st_size = -1;
    }
    if (status.st_mtim.tv_sec != file.modified.tv_sec ||
        status.st_mtim.tv_nsec != file.modified.tv_nsec || status.st_ino != file.inode ||
        status.st_size != file.size)
      changed = file.touched = true;
    file.modified = status.st_mtim;
    file.inode = status.st_ino;
    file.size = status.st_size;
  }
  return changed;
}

bool ShaderWatch::touchedFileEmpty() const {
  for (const Watched &file : files) {
    struct stat status {};
    if (file.touched && stat(file.path.c_str(), &status) == 0 && status.st_size == 0)
      return true;
  }
  return false;
}

bool ShaderWatch::saved(Clock::time_point now) { return !savedFiles(now).empty(); }

std::vector<std::string> ShaderWatch::savedFiles(Clock::time_point now) {
  if (!settled(now))
    return {};
  std::vector<std::string> saved;
  for (Watched &file : files) {
    if (file.touched)
      saved.push_back(file.path);
    file.touched = false;
  }
  return saved;
}

bool ShaderWatch::settled(Clock::time_point now) {
  if (notify >= 0) {
    if (drainEvents() && !pending) {
      pending = true;
      firstEvent = now;
    }
    if (!pending || (touchedFileEmpty() && now - firstEvent < EMPTY_HOLD))
      return false;
    pending = false;
    return true;
  }
  if (now - lastPoll < POLL_INTERVAL)
    return false;
  lastPoll = now;
  if (stampsChanged()) {
    pending = true;
    return false;
  }
  if (pending) {
    pending = false;
    return true;
  }
  return false;
}
