/* arc4random for a binary that must run on glibc before 2.36 (Ubuntu 22.04 has 2.35): GCC 12's
 * static libstdc++ calls it for std::random_device. Defined in the binary, it takes the place
 * of glibc's versioned symbol; the kernel's getrandom (glibc 2.25) gives the bytes. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

uint32_t arc4random(void) {
  uint32_t value = 0;
  unsigned char *bytes = (unsigned char *)&value;
  size_t got = 0;
  while (got < sizeof value) {
    ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0)
      got += (size_t)n;
    else if (n < 0 && errno != EINTR)
      abort(); /* as glibc's own: there is no way to report it, and no safe value to return */
  }
  return value;
}
