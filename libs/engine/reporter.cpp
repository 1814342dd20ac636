// The engine's console lines; see reporter.h. Each line is flushed, so messages of the
// engine and of its host keep their order on a terminal and in a captured stream.
#include "engine/reporter.h"

#include <iostream>

void Reporter::info(const std::string &text) const {
  if (kind == Style::Authoring)
    std::cout << "[INFO]: " << text << std::endl;
}

void Reporter::error(const std::string &text) const {
  if (kind == Style::Authoring)
    std::cerr << "[ERROR]: " << text << std::endl;
  else if (kind == Style::Export)
    std::cerr << "[ERROR]: export: " << text << std::endl;
  else if (kind == Style::Pack)
    std::cerr << "[ERROR]: pack: " << text << std::endl;
}
