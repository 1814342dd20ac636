// Watching directories with ReadDirectoryChangesW; see platform/file_watch.h. Each directory
// has a handle opened for overlapped reads and one read outstanding; take() collects the
// reads that completed, without waiting, and starts each again. A write, a new file and a
// rename into the directory count as saves; an overflowing buffer is reported as lost events.
#include "platform/file_watch.h"

#include <windows.h>

#include "text.h"

#include <vector>

namespace platform {

namespace {

using win::narrow;
using win::wide;

const DWORD CHANGES = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME |
                      FILE_NOTIFY_CHANGE_SIZE;

struct Directory {
  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED pending{};
  alignas(DWORD) unsigned char buffer[16384];
  bool reading = false;
};

bool read(Directory &directory) {
  directory.pending = OVERLAPPED{};
  directory.pending.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  directory.reading =
      ReadDirectoryChangesW(directory.handle, directory.buffer, sizeof directory.buffer, FALSE,
                            CHANGES, nullptr, &directory.pending, nullptr) != 0;
  if (!directory.reading)
    CloseHandle(directory.pending.hEvent);
  return directory.reading;
}

} // namespace

struct FileWatch::Impl {
  bool started = false;
  std::vector<std::unique_ptr<Directory>> directories;
};

FileWatch::FileWatch() : impl(std::make_unique<Impl>()) {}

FileWatch::~FileWatch() {
  for (auto &directory : impl->directories) {
    if (directory->reading) {
      CancelIoEx(directory->handle, &directory->pending);
      DWORD ignored = 0;
      GetOverlappedResult(directory->handle, &directory->pending, &ignored, TRUE);
      CloseHandle(directory->pending.hEvent);
    }
    CloseHandle(directory->handle);
  }
}

bool FileWatch::start() {
  impl->started = true;
  return true;
}

int FileWatch::add(const std::string &path) {
  if (!impl->started)
    return -1;
  const std::wstring name = wide(path);
  for (std::size_t i = 0; i < impl->directories.size(); ++i)
    if (impl->directories[i]->path == name)
      return int(i);
  auto directory = std::make_unique<Directory>();
  directory->path = name;
  directory->handle =
      CreateFileW(name.c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (directory->handle == INVALID_HANDLE_VALUE)
    return -1;
  if (!read(*directory)) {
    CloseHandle(directory->handle);
    return -1;
  }
  impl->directories.push_back(std::move(directory));
  return int(impl->directories.size() - 1);
}

bool FileWatch::reportsClose() const { return false; }

std::intptr_t FileWatch::descriptor() const { return -1; }

bool FileWatch::take(const std::function<void(int watch, const std::string &name)> &saved) {
  bool seen = false;
  for (std::size_t i = 0; i < impl->directories.size(); ++i) {
    Directory &directory = *impl->directories[i];
    if (!directory.reading)
      continue;
    DWORD got = 0;
    if (!GetOverlappedResult(directory.handle, &directory.pending, &got, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE)
        continue;
      got = 0; // failed: treated as lost events
    }
    CloseHandle(directory.pending.hEvent);
    directory.reading = false;
    seen = true;
    if (got == 0) {
      // The buffer overflowed (or the read failed): any file may have been saved.
      saved(-1, "");
    } else {
      for (DWORD at = 0;;) {
        const auto *event =
            reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(directory.buffer + at);
        if (event->Action == FILE_ACTION_MODIFIED || event->Action == FILE_ACTION_ADDED ||
            event->Action == FILE_ACTION_RENAMED_NEW_NAME)
          saved(int(i), narrow(event->FileName, event->FileNameLength / sizeof(wchar_t)));
        if (event->NextEntryOffset == 0)
          break;
        at += event->NextEntryOffset;
      }
    }
    read(directory);
  }
  return seen;
}

} // namespace platform
