// Console messages and the log file. Console lines are printed in authoring mode only:
// "[INFO]: " lines on standard output, "[ERROR]: " lines on standard error, each flushed.
// The log file "log.txt" receives the start-up banner; failures to write it are silent.
#pragma once

#include "engine/reporter.h"

#include <string>

// The player's reporter: authoring or release, as the configuration says.
Reporter playerReporter();

// Prints "[INFO]: <text>" on standard output unless the configuration is in release mode.
void printInfo(const std::string &text);
// Prints "[ERROR]: <text>" on standard error unless the configuration is in release mode.
void printError(const std::string &text);

// Appends `message` and a line end to "log.txt"; with `fresh` the file is emptied first.
void writeToLogFile(const std::string &message, bool fresh);

// The windowing library's error callback: "[ERROR]: error(<code>): <description>".
void logError(int code, const char *description);
