// The stop signals' handler: one flag, written by the handler, read by the frame loop.
#include "stop_signals.h"

#include "platform/stop_requests.h"

namespace editor_app {

void catchStopSignals() {
  platform::catchStopRequests();
}

int takeStopSignal() { return platform::takeStopRequest(); }

} // namespace editor_app
