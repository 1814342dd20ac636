// Thread priorities: background work that must never take time from the frame loop or the
// sound device runs at a lower priority than theirs. POSIX (setpriority on the thread's own id:
// Linux gives each thread its niceness) in posix/threads.cpp, Windows (SetThreadPriority) in
// win/threads.cpp.
#pragma once

namespace platform {

// Lowers the calling thread's priority by `niceness` steps of the POSIX scale (1 to 19);
// Windows has coarser steps, and any niceness there is "below normal".
void lowerThisThread(int niceness);

} // namespace platform
