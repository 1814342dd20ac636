// Requests from outside to stop (Ctrl+C in the terminal, a kill, the terminal or console
// closing): the handler only notes which came, and the program's loop reads the note between
// frames, so it stops the way it would by itself. POSIX signals in posix/stop_requests.cpp,
// the Windows console's control events in win/stop_requests.cpp, which are given the numbers
// of the signals they stand for.
#pragma once

namespace platform {

// The requests, by the numbers of the POSIX signals (an exit status of 128 + the number
// tells which).
constexpr int STOP_HANG_UP = 1;    // SIGHUP; a console closing
constexpr int STOP_INTERRUPT = 2;  // SIGINT; Ctrl+C, Ctrl+Break
constexpr int STOP_TERMINATE = 15; // SIGTERM; logging off, shutting down

// From now on the three requests are noted instead of ending the process.
void catchStopRequests();
// The request noted last (its number), 0 when none came.
int stopRequest();
// stopRequest(), and the note cleared.
int takeStopRequest();
// A write past the file-size limit fails (EFBIG, reported like a full disk) instead of ending
// the process, where the system has such a limit.
void failWritesPastFileLimit();

} // namespace platform
