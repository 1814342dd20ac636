// Thread priorities in a web page: the page's player runs on the browser's main thread alone
// and has no priority of its own to give up, so lowering it does nothing; see
// platform/threads.h.
#include "platform/threads.h"

namespace platform {

void lowerThisThread(int) {}

} // namespace platform
