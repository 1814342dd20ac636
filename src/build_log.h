// Shader compile logs as an author reads them: the driver's positions in the one source
// string we hand over ("0:12(5):" from Mesa, "0(12) :" from NVIDIA, "ERROR: 0:12:" from AMD
// and others) turned into the file's name and line, and cut to the first lines for the screen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// `log` with every line that starts with a driver position rewritten to start with
// "<file>:<line>:" (and "<column>:" where the driver gives one); other lines are kept.
std::string locateLog(const std::string &log, const std::string &file);

// The first `count` non-empty lines of `text`, tabs as spaces and line ends dropped.
std::vector<std::string> firstLines(const std::string &text, std::size_t count);
