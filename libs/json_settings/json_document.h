// A configuration document's text parsed the way the player reads it: comments allowed, a
// UTF-8 byte order mark skipped, blank text an empty document, and what was read before a
// syntax error kept, so a half-written file still gives what it holds.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace json_settings {

struct JsonDocument {
  Json::Value root;                   // an object, or null when the text gives none
  std::vector<std::string> refusals;  // one line each: "Line 3, Column 1 Syntax error: ..."
};

JsonDocument parseDocument(std::string text);

} // namespace json_settings
