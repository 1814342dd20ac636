// A configuration document's text parsed the way the player reads it: comments allowed, a
// UTF-8 byte order mark skipped, blank text an empty document, and what was read before a
// syntax error kept, so a half-written file still gives what it holds.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace json_settings {

// Why the document as a whole, or from some point on, was not taken. A syntax error has the
// line and column it was found at (from 1), so it can be named as editors and terminals
// take a position: "configuration.json:5:3: Missing ',' or '}' in object declaration".
struct Refusal {
  int line = 0; // 0: no position (a document that is not an object, nesting too deep)
  int column = 0;
  std::string what;
  bool syntax = false; // the text stops being JSON at the position

  // "<file>:<line>:<column>: <what>", or "<file>: <what>" without a position.
  std::string named(const std::string &file) const;
};

struct JsonDocument {
  Json::Value root;              // an object, or null when the text gives none
  std::vector<Refusal> refusals; // in the order they were found
};

JsonDocument parseDocument(std::string text);

} // namespace json_settings
