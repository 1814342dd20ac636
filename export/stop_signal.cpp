// The stop flag; see stop_signal.h.
#include "stop_signal.h"

#include <csignal>
#include <initializer_list>

namespace video_export {

namespace {

// Holds the latest signal's number, 0 until one arrives; a handler may portably write this type.
volatile std::sig_atomic_t received = 0;

void onSignal(int signal) { received = signal; }

} // namespace

void installStopSignals() {
  // Zeroed flags leave out SA_RESTART, so a blocking call may return early with EINTR.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool stopRequested() { return received != 0; }

int stopSignal() { return received; }

} // namespace video_export
