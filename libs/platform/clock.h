// The calendar as the system keeps it: local time for a moment, which the C library gives
// thread-safely only under names of each system's own (localtime_r, localtime_s). POSIX in
// posix/clock.cpp, Windows in win/clock.cpp.
#pragma once

#include <ctime>

namespace platform {

// The local date and time of `moment`, with the time zone's rules; false when there is none.
bool localTime(std::time_t moment, std::tm &local);

} // namespace platform
