// The log file and the windowing library's error lines. Console lines go through the player's
// reporter (player.h): "[INFO]: " lines on standard output, "[ERROR]: " lines on standard
// error, each flushed, none in release mode. The log file "log.txt" receives the start-up
// banner; failures to write it are silent.
#pragma once

#include <string>

// Appends `message` and a line end to "log.txt"; with `fresh` the file is emptied first.
void writeToLogFile(const std::string &message, bool fresh);

// The windowing library's error callback for the mode: in authoring mode one that prints
// "[ERROR]: error(<code>): <description>", in release mode one that prints nothing.
using WindowingErrorCallback = void (*)(int code, const char *description);
WindowingErrorCallback windowingErrors(bool authoring);
