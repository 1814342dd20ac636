// The system's clocks: the monotonic one in nanoseconds with a sleep to a moment of it (the
// frame pacer's refresh boundaries, the silent sound clock), and the calendar's local time,
// which the C library gives thread-safely only under names of each system's own (localtime_r,
// localtime_s). POSIX in posix/clock.cpp, Windows in win/clock.cpp.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Nanoseconds on a clock that never jumps (CLOCK_MONOTONIC; the performance counter).
std::uint64_t monotonicNanoseconds();
// Sleeps until monotonicNanoseconds() reaches `moment` (at once when it has).
void sleepUntil(std::uint64_t moment);

// The local date and time of `moment`, with the time zone's rules; false when there is none.
bool localTime(std::time_t moment, std::tm &local);

} // namespace platform
