// The engine's console lines; see reporter.h. Each line is flushed, so messages of the
// engine and of its host keep their order on a terminal and in a captured stream.
#include "engine/reporter.h"

#include <iostream>

void Reporter::info(const std::string &text) const {
  if (kind == Style::Authoring || kind == Style::Page)
    std::cout << "[INFO]: " << text << std::endl;
}

void ErrorCollector::start() {
  std::lock_guard<std::mutex> held(lock);
  lines.clear();
  collecting = true;
}

std::vector<std::string> ErrorCollector::stop() {
  std::lock_guard<std::mutex> held(lock);
  collecting = false;
  std::vector<std::string> taken;
  taken.swap(lines);
  return taken;
}

void ErrorCollector::add(const std::string &line) {
  std::lock_guard<std::mutex> held(lock);
  if (collecting && lines.size() < LIMIT)
    lines.push_back(line);
}

void Reporter::error(const std::string &text) const {
  if (collector)
    collector->add(text);
  if (kind == Style::Authoring || kind == Style::Page)
    std::cerr << "[ERROR]: " << text << std::endl;
  else if (kind == Style::Export)
    std::cerr << "[ERROR]: export: " << text << std::endl;
  else if (kind == Style::Pack)
    std::cerr << "[ERROR]: pack: " << text << std::endl;
}
