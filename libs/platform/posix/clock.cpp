// The calendar on POSIX; see platform/clock.h.
#include "platform/clock.h"

namespace platform {

bool localTime(std::time_t moment, std::tm &local) { return localtime_r(&moment, &local) != nullptr; }

} // namespace platform
