// Shader compile logs as an author reads them: the driver's positions in the one source
// string we hand over ("0:12(5):" from Mesa, "0(12) :" from NVIDIA, "ERROR: 0:12:" from AMD
// and others) turned into the file's name and line, in the "file:line:column: message" form
// that editors and terminals turn into links, for the console and the screen alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// `log` with every line that starts with a driver position rewritten to start with
// "<file>:<line>:" (and "<column>:" where the driver gives one); other lines are kept.
std::string locateLog(const std::string &log, const std::string &file);
// The same for a stage compiled from several files, told apart by the source string number
// of each position (set by `#line <line> <number>`): `files[n]` is string n's file; a number
// with no file of its own is taken as the first's.
std::string locateLog(const std::string &log, const std::vector<std::string> &files);

// The console lines of a failed build, each to follow the "[ERROR]: " prefix. For a stage
// compiled from `file`: "<heading>: <file>", then every non-empty log line with its position
// located, and a line without one as "<file>: <line>". Without a file (a link log, whose
// lines point at no one file): every non-empty line as "<heading>: <line>". Either way at
// least the heading.
std::vector<std::string> consoleLines(const std::string &heading, const std::string &log,
                                      const std::string &file);
// The same with positions in several files (see locateLog); the heading names `files[0]`.
std::vector<std::string> consoleLines(const std::string &heading, const std::string &log,
                                      const std::vector<std::string> &files);

// The first `count` non-empty lines of `text`, tabs as spaces and line ends dropped.
std::vector<std::string> firstLines(const std::string &text, std::size_t count);
