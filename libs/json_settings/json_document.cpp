// Parsing a configuration document; see json_document.h.
#include "json_settings/json_document.h"

#include "json_settings/json_values.h"

#include <exception>

namespace json_settings {

namespace {

// The reader's message spans several indented lines ("* Line 3, Column 1\n  Syntax
// error..."); a console message is one line.
std::string oneLine(const std::string &text) {
  std::string line;
  bool space = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      space = !line.empty();
      continue;
    }
    if (space)
      line += ' ';
    space = false;
    line += c;
  }
  if (line.rfind("* ", 0) == 0)
    line.erase(0, 2);
  return line;
}

} // namespace

JsonDocument parseDocument(std::string text) {
  JsonDocument document;
  // Some editors start a UTF-8 file with a byte order mark; the JSON reader does not take it.
  static const char byteOrderMark[] = "\xEF\xBB\xBF";
  if (text.compare(0, 3, byteOrderMark) == 0)
    text.erase(0, 3);
  // An empty file is a configuration that changes nothing, not a syntax error.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    return document;
  // The classic reader builds the document in place, so after a syntax error `root` still
  // holds everything read before it.
  Json::Reader reader;
  try {
    if (!reader.parse(text, document.root))
      document.refusals.push_back(oneLine(reader.getFormattedErrorMessages()));
  } catch (const std::exception &error) {
    // The reader throws past its nesting limit; what it read before stays, as after a
    // syntax error.
    document.refusals.push_back(std::string("the document is nested too deeply: ") +
                                error.what());
  }
  if (!document.root.isNull() && !document.root.isObject()) {
    document.refusals.push_back("the document is " + describe(document.root) +
                                ", not an object");
    document.root = Json::Value();
  }
  return document;
}

} // namespace json_settings
