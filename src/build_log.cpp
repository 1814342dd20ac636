// Driver positions to file:line; see build_log.h.
#include "build_log.h"

#include <regex>
#include <sstream>

namespace {

struct Form {
  std::regex pattern;
  // Which groups hold the line, the column (0: none), the severity word (0: none), the rest.
  int line, column, severity, rest;
};

const std::vector<Form> &forms() {
  static const std::vector<Form> all = {
      // AMD, ATI, Intel on Windows, Apple: "ERROR: 0:12: 'x' : undeclared identifier"
      {std::regex(R"(^\s*(ERROR|WARNING|INFO):\s*\d+:(\d+):\s?(.*)$)"), 2, 0, 1, 3},
      // Mesa: "0:12(5): error: `x' undeclared"
      {std::regex(R"(^\s*\d+:(\d+)\((\d+)\):\s?(.*)$)"), 1, 2, 0, 3},
      // NVIDIA: "0(12) : error C1008: undefined variable "x""
      {std::regex(R"(^\s*\d+\((\d+)\)\s*:\s?(.*)$)"), 1, 0, 0, 2},
      // The bare form of several mobile and older drivers: "0:12: error: ..."
      {std::regex(R"(^\s*\d+:(\d+):\s?(.*)$)"), 1, 0, 0, 2},
  };
  return all;
}

std::string lowered(std::string word) {
  for (char &c : word)
    c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word;
}

std::string locateLine(const std::string &line, const std::string &file) {
  std::smatch match;
  for (const Form &form : forms()) {
    if (!std::regex_match(line, match, form.pattern))
      continue;
    std::string out = file + ":" + match[size_t(form.line)].str() + ":";
    if (form.column)
      out += match[size_t(form.column)].str() + ":";
    if (form.severity)
      out += " " + lowered(match[size_t(form.severity)].str()) + ":";
    const std::string rest = match[size_t(form.rest)].str();
    return rest.empty() ? out : out + " " + rest;
  }
  return line;
}

} // namespace

std::string locateLog(const std::string &log, const std::string &file) {
  std::istringstream in(log);
  std::string line, out;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    out += (first ? "" : "\n") + locateLine(line, file);
    first = false;
  }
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
