// The calendar on Windows; see platform/clock.h.
// The monotonic clock is the performance counter; a sleep to a moment of it waits on a
// high-resolution timer where Windows has one (10 and later), else sleeps in milliseconds and
// spins the last one out.
#include "platform/clock.h"

#include <windows.h>

namespace platform {

std::uint64_t monotonicNanoseconds() {
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return std::uint64_t(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const std::uint64_t ticks = std::uint64_t(now.QuadPart);
  return ticks / frequency * 1000000000u + ticks % frequency * 1000000000u / frequency;
}

void sleepUntil(std::uint64_t moment) {
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
  std::uint64_t now = monotonicNanoseconds();
  if (moment <= now)
    return;
  if (HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr,
                                            CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS)) {
    // The timer keeps a clock of its own and may end a little before the moment (under Wine
    // frames came at 67 Hz instead of 60): it is set again for what is left, never spun out.
    bool waited = true;
    while (waited && (now = monotonicNanoseconds()) < moment) {
      LARGE_INTEGER due;
      due.QuadPart = -LONGLONG((moment - now + 99) / 100); // relative, in 100 ns steps
      waited = SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
               WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
    }
    CloseHandle(timer);
    if (waited)
      return;
  }
  while ((now = monotonicNanoseconds()) + 1000000 < moment)
    Sleep(DWORD((moment - now) / 1000000 - 1));
  while (monotonicNanoseconds() < moment) {
  }
}

bool localTime(std::time_t moment, std::tm &local) { return localtime_s(&local, &moment) == 0; }

} // namespace platform
