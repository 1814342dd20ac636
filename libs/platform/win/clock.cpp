// The calendar on Windows; see platform/clock.h.
#include "platform/clock.h"

namespace platform {

bool localTime(std::time_t moment, std::tm &local) { return localtime_s(&local, &moment) == 0; }

} // namespace platform
