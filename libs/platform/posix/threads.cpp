// Thread priorities on POSIX; see platform/threads.h.
#include "platform/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

void lowerThisThread(int niceness) {
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceness);
}

} // namespace platform
