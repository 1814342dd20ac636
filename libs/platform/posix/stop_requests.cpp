// Stop requests on POSIX: SIGHUP, SIGINT and SIGTERM; see platform/stop_requests.h.
#include "platform/stop_requests.h"

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

// The handler may interrupt any code, so this has a type that the standard lets a handler write; a
// later signal replaces an earlier one.
volatile std::sig_atomic_t noted = 0;

void note(int signal) { noted = signal; }

} // namespace

void catchStopRequests() {
  // The zeroed flags leave out SA_RESTART, so a blocking read cut short by one of these signals
  // fails with EINTR.
  struct sigaction action {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal, &action, nullptr);
}

int stopRequest() { return noted; }

int takeStopRequest() {
  const int signal = noted;
  if (signal != 0)
    noted = 0;
  return signal;
}

void failWritesPastFileLimit() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace platform
