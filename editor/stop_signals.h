// SIGINT (Ctrl+C in the terminal), SIGTERM and SIGHUP ask the editor to end the way closing
// its window does: the frame loop keeps the unsaved work in the autosave, then ends. The
// handler itself only notes the signal (async-signal-safe); the loop, which wakes every few
// milliseconds, does the rest.
#pragma once

namespace editor_app {

// Installs the handler for the three signals.
void catchStopSignals();

// The stop signal noted since the last call (its number), or 0.
int takeStopSignal();

} // namespace editor_app
