// How the engine's messages reach the author, chosen by the host that opens it: authoring
// prints "[INFO]: " lines on standard output and "[ERROR]: " lines on standard error, release
// prints nothing at all, and export prints errors with the exporter's own "export: " prefix
// (its standard output holds only the summary, so information is not printed there).
#pragma once

#include <string>

class Reporter {
public:
  enum class Style { Authoring, Release, Export };

  explicit Reporter(Style style = Style::Release) : kind(style) {}

  void info(const std::string &text) const;
  void error(const std::string &text) const;

  Style style() const { return kind; }

private:
  Style kind;
};
