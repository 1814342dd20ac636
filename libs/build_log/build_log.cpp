// Driver positions to file:line; see build_log.h.
#include "build_log.h"

#include <sstream>

namespace {

// A cursor over one log line; each read moves on only when it matches.
struct Cursor {
  const std::string &text;
  size_t at = 0;

  void spaces() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
      ++at;
  }
  bool literal(const std::string &word) {
    if (text.compare(at, word.size(), word) != 0)
      return false;
    at += word.size();
    return true;
  }
  bool number(std::string &digits) {
    const size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    digits = text.substr(from, at - from);
    return !digits.empty();
  }
  std::string rest() {
    spaces();
    return text.substr(at);
  }
};

// The position at the start of `line` in one of the drivers' forms, or false. The first
// number is the source string's index (0 unless a `#line` directive set another).
bool parsePosition(const std::string &line, std::string &index, std::string &row,
                   std::string &column, std::string &severity, std::string &rest) {
  for (const char *word : {"ERROR", "WARNING", "INFO"}) {
    // AMD, ATI, Intel on Windows, Apple: "ERROR: 0:12: 'x' : undeclared identifier"
    Cursor c{line};
    c.spaces();
    if (c.literal(word) && c.literal(":") && (c.spaces(), c.number(index)) && c.literal(":") &&
        c.number(row) && c.literal(":")) {
      severity = word;
      for (char &ch : severity)
        ch = char(ch - 'A' + 'a');
      rest = c.rest();
      return true;
    }
  }
  Cursor c{line};
  c.spaces();
  if (!c.number(index))
    return false;
  const size_t afterIndex = c.at;
  // Mesa: "0:12(5): error: ..." and the bare "0:12: error: ..." of several other drivers.
  if (c.literal(":") && c.number(row)) {
    const size_t afterRow = c.at;
    if (c.literal("(") && c.number(column) && c.literal("):")) {
      rest = c.rest();
      return true;
    }
    column.clear();
    c.at = afterRow;
    if (c.literal(":")) {
      rest = c.rest();
      return true;
    }
    return false;
  }
  // NVIDIA: "0(12) : error C1008: ..."
  c.at = afterIndex;
  if (c.literal("(") && c.number(row) && c.literal(")") && (c.spaces(), c.literal(":"))) {
    rest = c.rest();
    return true;
  }
  return false;
}

// `line` starting with "<file>:<line>:[<column>:]" when it starts with a driver position;
// otherwise the line as it is, or with the first file as "<file>: <line>".
std::string locateLine(const std::string &line, const std::vector<std::string> &files,
                       bool nameFile) {
  std::string index, row, column, severity, rest;
  if (!parsePosition(line, index, row, column, severity, rest))
    return nameFile ? files[0] + ": " + line : line;
  // A few digits at most: an index longer than that is no file of ours.
  const std::size_t number = index.size() < 6 ? std::size_t(std::stoul(index)) : 0;
  const bool own = number < files.size() && !files[number].empty();
  std::string out = (own ? files[number] : files[0]) + ":" + row + ":";
  if (!column.empty())
    out += column + ":";
  if (!severity.empty())
    out += " " + severity + ":";
  return rest.empty() ? out : out + " " + rest;
}

} // namespace

std::string locateLog(const std::string &log, const std::string &file) {
  return locateLog(log, std::vector<std::string>{file});
}

std::string locateLog(const std::string &log, const std::vector<std::string> &files) {
  std::istringstream in(log);
  std::string line, out;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    out += (first ? "" : "\n") + locateLine(line, files, false);
    first = false;
  }
  return out;
}

std::vector<std::string> consoleLines(const std::string &heading, const std::string &log,
                                      const std::string &file) {
  return consoleLines(heading, log, std::vector<std::string>{file});
}

std::vector<std::string> consoleLines(const std::string &heading, const std::string &log,
                                      const std::vector<std::string> &files) {
  std::vector<std::string> out;
  const bool named = !files.empty() && !files[0].empty();
  if (named)
    out.push_back(heading + ": " + files[0]);
  for (std::string &line : firstLines(log, log.size())) {
    line.erase(0, line.find_first_not_of(' '));
    out.push_back(named ? locateLine(line, files, true) : heading + ": " + line);
  }
  if (out.empty())
    out.push_back(heading);
  return out;
}

std::vector<std::string> firstLines(const std::string &text, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (lines.size() < count && std::getline(in, line)) {
    std::string clean;
    for (char c : line)
      if (c == '\t')
        clean += "  ";
      else if (c != '\r' && c != '\n')
        clean += c;
    if (clean.find_first_not_of(' ') != std::string::npos)
      lines.push_back(clean);
  }
  return lines;
}
