// Shadertoy's iDate; see shadertoy_date.h.
#include "engine/shadertoy_date.h"

#include "platform/clock.h"

#include <chrono>
#include <ctime>

std::array<float, 4> localDate() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  platform::localTime(seconds, local);
  // The calendar fields hold whole seconds; the remainder comes from the same `now`, so the two
  // parts agree.
  const double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
  // tm_year counts from 1900, tm_mon already from 0. At 13:30:15.25 the last value is 46800 + 1800
  // + 15 + 0.25 = 48615.25.
  return {float(local.tm_year + 1900), float(local.tm_mon), float(local.tm_mday),
          float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction)};
}

std::array<float, 4> exportDate(double time) { return {2000.0f, 0.0f, 1.0f, float(time)}; }
