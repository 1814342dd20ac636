// Ctrl+C and friends during an export: the signal only raises a flag, which the frame loop
// reads, so the export stops between frames and removes what it began to write.
#pragma once

namespace video_export {

// Catches SIGINT, SIGTERM and SIGHUP. Also ignores SIGXFSZ, so a file-size limit shows as a
// failed write (reported and cleaned up like a full disk) rather than killing the process.
void installStopSignals();

// True once one of those signals arrived.
bool stopRequested();

// The signal that asked for the stop (0 if none), for the exit status 128 + signal.
int stopSignal();

} // namespace video_export
