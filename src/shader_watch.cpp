// Save detection for the files the player reloads; see shader_watch.h.
#include "shader_watch.h"

#include "platform/files.h"

#include <filesystem>

namespace {

std::string directoryOf(const std::string &path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  // A bare name such as "a.frag" has an empty parent path, so the current directory is watched for
  // it.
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
  // A null notify is what selects polling in the other methods, so a watch that only partly
  // started is dropped whole.
  if (preferred == Method::Notify && !startNotify())
    notify.reset();
  stampsChanged(); // the stamps to compare with from now on
  // The first comparison is against the initial size of -1, which marks each file that exists as
  // touched. Left set, those marks would put unsaved files into the first report.
  for (Watched &file : files)
    file.touched = false;
}

ShaderWatch::~ShaderWatch() = default;

bool ShaderWatch::startNotify() {
  notify = std::make_unique<platform::FileWatch>();
  if (!notify->start())
    return false;
  for (Watched &file : files) {
    // Two files in one directory share its watch.
    file.descriptor = notify->add(directoryOf(file.path));
    if (file.descriptor < 0)
      return false;
  }
  return true;
}

bool ShaderWatch::drainEvents() {
  bool seen = false;
  notify->take([&](int watch, const std::string &name) {
    // Events were dropped: any of them may have been a save.
    if (watch < 0) {
      seen = true;
      for (Watched &file : files)
        file.touched = true;
      return;
    }
    // No early exit: a path given twice has two entries, and both are marked.
    for (Watched &file : files)
      if (file.descriptor == watch && file.name == name)
        seen = file.touched = true;
  });
  return seen;
}

bool ShaderWatch::stampsChanged() {
  bool changed = false;
  for (Watched &file : files) {
    platform::FileStatus status;
    // Missing, perhaps mid-save: nothing to build yet; its return will be a change.
    const int64_t size = platform::fileStatus(file.path, status) ? int64_t(status.size) : -1;
    // The identity catches a new file renamed over the old one even when size and time match.
    if (status.modifiedNs != file.modified || status.identity != file.inode || size != file.size)
      changed = file.touched = true;
    file.modified = status.modifiedNs;
    file.inode = status.identity;
    file.size = size;
  }
  return changed;
}

bool ShaderWatch::touchedFileEmpty() const {
  for (const Watched &file : files) {
    platform::FileStatus status;
    if (file.touched && platform::fileStatus(file.path, status) && status.size == 0)
      return true;
  }
  return false;
}

// This uses up the report: a savedFiles call right after it finds the marks cleared.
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

bool ShaderWatch::takeEvents(Clock::time_point now) {
  if (!notify || !drainEvents())
    return false;
  // firstEvent stays at the start of a burst, so further events cannot prolong the hold on an
  // empty file; lastEvent moves with each.
  if (!pending)
    firstEvent = now;
  pending = true;
  lastEvent = now;
  return true;
}

bool ShaderWatch::settled(Clock::time_point now) {
  if (notify) {
    takeEvents(now);
    if (!pending || (touchedFileEmpty() && now - firstEvent < EMPTY_HOLD))
      return false;
    // Events taken at 0 and 40 ms settle at 90 ms at the earliest.
    if (!notify->reportsClose() && now - lastEvent < WRITES_QUIET)
      return false;
    pending = false;
    return true;
  }
  if (now - lastPoll < POLL_INTERVAL)
    return false;
  lastPoll = now;
  // A change found by one poll is reported by the next that finds none, about 250 ms later; a file
  // still being written keeps putting it off.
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
