// Child processes as the frame trial needs them: the player's own binary started again with
// a stream socket to it and nothing else of the player's, ended at once when it is no longer
// wanted and reaped without waiting; and, in the child, the way back to the parent and the
// bounds on its own life. POSIX (posix_spawn, a Unix socket pair) in posix/process.cpp,
// Windows (CreateProcess with one inherited loopback socket) in win/process.cpp.
#pragma once

#include "platform/socket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A process id on POSIX, a process handle on Windows; NO_PROCESS is none.
using Process = std::intptr_t;
constexpr Process NO_PROCESS = -1;

// A child of ours and our end of the stream to it (blocking; sendSome and receiveSome never
// wait on it all the same).
struct Child {
  Process process = NO_PROCESS;
  Socket channel = NO_SOCKET;
};

// Starts `program` with `arguments` (those after the program's own name) and the other end
// of a new stream socket, which the child takes with parentChannel(). Nothing else open in
// this process goes to the child. False with the reason in `error`.
bool startChild(const std::string &program, const std::vector<std::string> &arguments,
                Child &child, std::string &error);
// Ends `process` at once, whatever it is doing; it still has to be reaped.
void killChild(Process process);
// True once `process` has ended and is reaped (or is no child of ours); never waits. A
// process handle is released with it.
bool reapChild(Process process);

// This program's own binary, however it was started, to start it again.
std::string ownProgram();
// The path of this program's binary as a file name, to find what lies beside it; "" when it
// cannot be told.
std::string ownProgramFile();

// Runs `arguments` (the first looked up in PATH when it names no folder) with this program's
// standard streams and waits for its end: its exit status, 128 + the signal that ended it, or
// -1 with the reason in `error` when it could not be started.
int runToEnd(const std::vector<std::string> &arguments, std::string &error);

// In a child started by startChild: the stream to the parent (NO_SOCKET when this process was
// not started so).
Socket parentChannel();
// In a child: the system ends this process when its parent ends, where the system can.
void endWithParent();
// Ends this process after `seconds` whatever it is doing (0 cancels); a backstop for a child.
void endAfter(unsigned seconds);
// Ends this process at once with `status`, without exit handlers or flushing anything.
[[noreturn]] void exitNow(int status);

} // namespace platform
