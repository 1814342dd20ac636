// How the engine's messages reach the author, chosen by the host that opens it: authoring
// prints "[INFO]: " lines on standard output and "[ERROR]: " lines on standard error, release
// prints nothing at all, and export and pack print errors with their program's own prefix
// ("export: ", "pack: "; their standard output holds only the summary, so information is not
// printed there).
#pragma once

#include <string>

class Reporter {
public:
  enum class Style { Authoring, Release, Export, Pack };

  explicit Reporter(Style style = Style::Release) : kind(style) {}

  void info(const std::string &text) const;
  void error(const std::string &text) const;

  Style style() const { return kind; }

private:
  Style kind;
};
