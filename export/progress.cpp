// Progress and summary text; see progress.h.
#include "progress.h"

#include <cmath>
#include <cstdio>

namespace video_export {

// These helpers format text into local buffers and share no state. progressLine works out the rate
// so far and has clock print the remaining frames divided by that rate, while fpsText does the sum
// for a finished run. Zero or negative seconds are handled before any division.
std::string clock(double seconds) {
  // Rounding comes before the split, so 59.2 becomes 60 and prints "1:00", never "0:60".
  const long long whole = seconds > 0.0 ? static_cast<long long>(std::ceil(seconds)) : 0;
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string fpsText(int64_t frames, double seconds) {
  if (!(seconds > 0.0))
    return "0";
  const double rate = static_cast<double>(frames) / seconds;
  char text[32];
  // 9.96 would print as "10.0": from there on it is a whole number.
  std::snprintf(text, sizeof text, rate < 9.95 ? "%.1f" : "%.0f", rate);
  return text;
}

std::string progressLine(int64_t done, int64_t total, double elapsed) {
  char text[128];
  // The division truncates, so 1439 of 1440 shows 99%; an empty export counts as complete.
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  int length = std::snprintf(text, sizeof text, "frame %lld/%lld %3d%%",
                             static_cast<long long>(done), static_cast<long long>(total), percent);
  if (done > 0 && elapsed > 0.0) {
    const double rate = static_cast<double>(done) / elapsed;
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                  "  %.1f fps  %s left", rate,
                  clock(static_cast<double>(total - done) / rate).c_str());
  }
  return text;
}

} // namespace video_export
