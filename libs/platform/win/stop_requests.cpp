// Stop requests on Windows: the console's control events; see platform/stop_requests.h. The
// handler runs on a thread of its own; for a closing console, logging off and shutting down
// Windows ends the process once the handler returns, so it gives the loop a moment first.
#include "platform/stop_requests.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> noted{0};

BOOL WINAPI note(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    noted = STOP_INTERRUPT;
    return TRUE;
  case CTRL_CLOSE_EVENT:
    noted = STOP_HANG_UP;
    Sleep(2000);
    return TRUE;
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    noted = STOP_TERMINATE;
    Sleep(2000);
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

void catchStopRequests() { SetConsoleCtrlHandler(note, TRUE); }

int stopRequest() { return noted; }

int takeStopRequest() { return noted.exchange(0); }

// Windows has no file-size signal.
void failWritesPastFileLimit() {}

} // namespace platform
