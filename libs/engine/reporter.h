// How the engine's messages reach the author, chosen by the host that opens it: authoring
// prints "[INFO]: " lines on standard output and "[ERROR]: " lines on standard error, release
// prints nothing at all, and export and pack print errors with their program's own prefix
// ("export: ", "pack: "; their standard output holds only the summary, so information is not
// printed there); a web page prints both kinds, its error lines shown on the page too.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Error lines kept while a host collects them (between start and stop), so that it can show
// them on screen as well as on the console: the player's panel of what went wrong as a demo
// opened. Any thread may add; at most LIMIT lines are kept.
class ErrorCollector {
public:
  static constexpr std::size_t LIMIT = 256;

  void start();
  // The lines since start; collecting ends.
  std::vector<std::string> stop();
  void add(const std::string &line);

private:
  std::mutex lock;
  bool collecting = false;
  std::vector<std::string> lines;
};

class Reporter {
public:
  enum class Style { Authoring, Release, Export, Pack, Page };

  explicit Reporter(Style style = Style::Release) : kind(style) {}
  // Every error line (without its "[ERROR]: ") also goes to `collector`, in any style; copies
  // of the reporter share it.
  Reporter(Style style, std::shared_ptr<ErrorCollector> collector)
      : kind(style), collector(std::move(collector)) {}

  void info(const std::string &text) const;
  void error(const std::string &text) const;

  Style style() const { return kind; }

private:
  Style kind;
  std::shared_ptr<ErrorCollector> collector;
};
