// The stop signals' handler: one flag, written by the handler, read by the frame loop.
#include "stop_signals.h"

#include <csignal>

namespace editor_app {

namespace {

volatile std::sig_atomic_t noted = 0;

void note(int signal) { noted = signal; }

} // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int takeStopSignal() {
  const int signal = noted;
  if (signal != 0)
    noted = 0;
  return signal;
}

} // namespace editor_app
