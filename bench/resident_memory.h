// The process's resident memory, from /proc/self/statm, for benchmarks that report what an
// operation leaves behind (a decoded soundtrack, a thousand shader reloads).
#pragma once

#include <cstdint>
#include <cstdio>

#include <unistd.h>

namespace bench {

// Resident bytes now; 0 when /proc cannot be read.
inline uint64_t residentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(statm);
  }
  const long pageSize = sysconf(_SC_PAGESIZE);
  return resident > 0 && pageSize > 0 ? uint64_t(resident) * uint64_t(pageSize) : 0;
}

} // namespace bench
