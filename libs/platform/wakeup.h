// The frame loop's pause with a way out: it sleeps to a moment of the monotonic clock
// (clock.h) unless another thread gives word first, or one of the descriptors it is given (a
// socket, a file watch's) has something to read: a finished build, a trial's answer or a save
// is then taken at once instead of at the next frame. POSIX: poll() on them and on a pipe
// that carries the word (posix/wakeup.cpp); Windows: an event carries the word, and the
// descriptors are read when the moment comes (win/wakeup.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Wakeup {
public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup &) = delete;
  Wakeup &operator=(const Wakeup &) = delete;

  // From any thread: the wait under way, or else the next one, ends at once.
  void notify();
  // What ended a wait: the moment came, word came, or readable[i] can be read (READABLE + i).
  static constexpr int MOMENT = -1;
  static constexpr int WORD = 0;
  static constexpr int READABLE = 1;
  // Sleeps until monotonicNanoseconds() reaches `moment`, or until notify(), or until one of
  // `readable` (sockets, FileWatch::descriptor(); negative ones are left out) can be read;
  // says which (word first, then the first of `readable` that can be read).
  int waitUntil(std::uint64_t moment, const std::vector<std::intptr_t> &readable);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace platform
