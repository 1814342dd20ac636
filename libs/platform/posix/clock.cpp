// The calendar on POSIX; see platform/clock.h.
#include "platform/clock.h"

#include <cerrno>

namespace platform {

// Reads CLOCK_MONOTONIC as one count of nanoseconds, which sleepUntil splits back into seconds and
// remainder.
std::uint64_t monotonicNanoseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
}

void sleepUntil(std::uint64_t moment) {
  timespec until = {};
  until.tv_sec = time_t(moment / 1000000000u);
  until.tv_nsec = long(moment % 1000000000u);
  // The deadline is absolute, so a sleep cut short by a signal resumes without growing longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

bool localTime(std::time_t moment, std::tm &local) { return localtime_r(&moment, &local) != nullptr; }

} // namespace platform
