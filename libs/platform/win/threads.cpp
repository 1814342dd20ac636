// Thread priorities on Windows; see platform/threads.h.
#include "platform/threads.h"

#include <windows.h>

namespace platform {

void lowerThisThread(int niceness) {
  if (niceness > 0)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace platform
