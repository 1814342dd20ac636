// The stop flag; see stop_signal.h.
#include "stop_signal.h"

#include "platform/stop_requests.h"

namespace video_export {

void installStopSignals() {
  platform::catchStopRequests();
  platform::failWritesPastFileLimit();
}

bool stopRequested() { return platform::stopRequest() != 0; }

int stopSignal() { return platform::stopRequest(); }

} // namespace video_export
