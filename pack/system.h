// The few calls of the operating system the pack makes: where this program is, running
// another program to its end, a private working directory beside the output, flushing a
// file to disk, and Ctrl+C or a terminating signal turned into a request to stop, all through
// the platform seams (libs/platform/).
#pragma once

#include <string>
#include <vector>

namespace pack {

// The directory holding this program's executable, or "" when it cannot be told.
std::string programDirectory();

// Runs `argv` (argv[0] looked up in PATH when it has no "/") in the working directory, its
// output on this program's, and waits for it. Its exit status, 128 + the signal that ended
// it, or -1 with the reason in `error` when it could not be started.
int runProgram(const std::vector<std::string> &argv, std::string &error);

// Makes the current directory `path`; false with the reason.
bool enterDirectory(const std::string &path, std::string &error);

// Makes a new directory "<parent>/<prefix>XXXXXX" (X replaced), readable by its owner only.
// Its path, or "" with the reason in `error`.
std::string makePrivateDirectory(const std::string &parent, const std::string &prefix,
                                 std::string &error);

// Flushes the file at `path` to disk; false with the reason.
bool flushToDisk(const std::string &path, std::string &error);

// From now on SIGINT, SIGTERM and SIGHUP ask the pack to stop (see stopRequested) instead
// of ending it at once, so that it can remove what it had begun.
void installStopSignals();
bool stopRequested();

} // namespace pack
