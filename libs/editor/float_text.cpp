// The shortest round-tripping form, found by trying each precision in turn: nine digits always
// suffice for a float, and the loop ends at the first that reads back. A value with a whole
// part is then written without an exponent where nine digits hold it.
#include "editor/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace editor {

std::string shortestFloat(float value)
{
  char text[400];
  int digits = 1;
  for (; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    const float back = std::strtof(text, nullptr);
    if (std::memcmp(&back, &value, sizeof value) == 0 || !std::isfinite(value))
      break;
  }
  // A whole part of up to nine digits reads better written out: "100", not "1e+02".
  const double magnitude = std::fabs(static_cast<double>(value));
  if (std::isfinite(value) && magnitude >= 1.0 && magnitude < 1e9) {
    const int whole = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    if (whole > digits)
      std::snprintf(text, sizeof text, "%.*g", whole, static_cast<double>(value));
  }
  return text;
}

} // namespace editor
