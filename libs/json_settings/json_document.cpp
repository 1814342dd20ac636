// Parsing a configuration document; see json_document.h.
#include "json_settings/json_document.h"

#include "json_settings/json_values.h"

#include <algorithm>
#include <cstddef>
#include <exception>

namespace json_settings {

namespace {

// The line and column (from 1) of byte `offset` of `text`, counted as the reader counts them.
void position(const std::string &text, std::ptrdiff_t offset, int &line, int &column) {
  const std::size_t end = std::min(text.size(), std::size_t(std::max<std::ptrdiff_t>(offset, 0)));
  line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  column = int(end - lineStart) + 1;
}

// The reader's messages are one line already; a stray line end would split a console line.
std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

} // namespace

std::string Refusal::named(const std::string &file) const {
  if (line <= 0)
    return file + ": " + what;
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
}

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
    if (!reader.parse(text, document.root)) {
      Refusal refusal;
      refusal.syntax = true;
      const std::vector<Json::Reader::StructuredError> errors = reader.getStructuredErrors();
      if (errors.empty()) {
        refusal.what = oneLine(reader.getFormattedErrorMessages());
      } else {
        position(text, errors.front().offset_start, refusal.line, refusal.column);
        refusal.what = oneLine(errors.front().message);
      }
      document.refusals.push_back(refusal);
    }
  } catch (const std::exception &error) {
    // The reader throws past its nesting limit; what it read before stays, as after a
    // syntax error.
    Refusal refusal;
    refusal.syntax = true;
    refusal.what = std::string("the document is nested too deeply: ") + error.what();
    document.refusals.push_back(refusal);
  }
  if (!document.root.isNull() && !document.root.isObject()) {
    Refusal refusal;
    refusal.what = "the document is " + describe(document.root) + ", not an object";
    document.refusals.push_back(refusal);
    document.root = Json::Value();
  }
  return document;
}

} // namespace json_settings
