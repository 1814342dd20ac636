// A single pass over GLSL text; see glsl_tokens.h.
#include "shadertoy/glsl_tokens.h"

#include <cctype>

namespace shadertoy {

namespace {

bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Token {
  std::string text;
  bool identifier;
};

class Scanner {
public:
  explicit Scanner(const std::string &source) : text(source) {}

  SourceOutline run() {
    while (at < text.size()) {
      const char c = text[at];
      if (c == '\n') {
        newLine();
        ++at;
      } else if (skipComment()) {
      } else if (c == '#' && lineStart) {
        directive();
      } else if (identifierStart(c)) {
        const std::size_t from = at;
        while (at < text.size() && identifierPart(text[at]))
          ++at;
        push({text.substr(from, at - from), true});
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && at + 1 < text.size() &&
                  std::isdigit(static_cast<unsigned char>(text[at + 1])))) {
        // A number with its suffixes and exponent (1.5e-3, 0x1Fu): never an identifier.
        while (at < text.size() &&
               (identifierPart(text[at]) || text[at] == '.' ||
                ((text[at] == '-' || text[at] == '+') && (text[at - 1] == 'e' || text[at - 1] == 'E'))))
          ++at;
        push({"0", false});
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++at;
      } else if (c == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
        at += 2; // a continued line: still the same logical line
        ++line;
      } else {
        push({std::string(1, c), false});
        ++at;
      }
    }
    return std::move(result);
  }

private:
  void newLine() {
    ++line;
    lineStart = true;
  }

  // Skips a comment at `at`, counting its lines; false when there is none.
  bool skipComment() {
    if (text.compare(at, 2, "//") == 0) {
      // A line comment ends at the line end, unless that is escaped.
      while (at < text.size() && text[at] != '\n') {
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
          ++line;
          ++at;
        }
        ++at;
      }
      return true;
    }
    if (text.compare(at, 2, "/*") == 0) {
      const std::size_t close = text.find("*/", at + 2);
      const std::size_t end = close == std::string::npos ? text.size() : close + 2;
      for (std::size_t i = at; i < end; ++i)
        if (text[i] == '\n')
          ++line;
      at = end;
      return true;
    }
    return false;
  }

  // `#name words...` up to the end of the (logical) line; words are identifiers and numbers.
  void directive() {
    Directive d;
    d.line = line;
    d.begin = at;
    ++at;
    while (at < text.size() && text[at] != '\n') {
      if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
        at += 2;
        ++line;
      } else if (skipComment()) {
      } else if (identifierPart(text[at])) {
        const std::size_t from = at;
        while (at < text.size() && identifierPart(text[at]))
          ++at;
        std::string word = text.substr(from, at - from);
        if (d.name.empty() && d.words.empty())
          d.name = std::move(word);
        else
          d.words.push_back(std::move(word));
      } else {
        ++at;
      }
    }
    d.end = at;
    if (d.name == "define" && !d.words.empty())
      result.macros.insert(d.words.front());
    result.directives.push_back(std::move(d));
    lineStart = false;
  }

  // Records an identifier, and a function definition when `{` closes `type name ( ... )`.
  void push(Token token) {
    lineStart = false;
    if (token.identifier)
      result.identifiers.insert(token.text);
    if (token.text == "(" && depth++ == 0) {
      // The name before the list, when a type precedes it.
      const std::size_t n = recent.size();
      candidate = n >= 2 && recent[n - 1].identifier && recent[n - 2].identifier
                      ? recent[n - 1].text
                      : std::string();
    } else if (token.text == ")" && depth > 0) {
      if (--depth == 0)
        closedList = true;
      recent.push_back(token);
      return;
    } else if (token.text == "{" && depth == 0 && closedList && !candidate.empty()) {
      static const std::set<std::string> statements = {"if", "for", "while", "switch"};
      if (statements.count(candidate) == 0)
        result.definedFunctions.insert(candidate);
    }
    if (depth == 0)
      closedList = false;
    if (depth == 0 || token.text == "(")
      recent.push_back(token);
    if (recent.size() > 4)
      recent.erase(recent.begin());
  }

  const std::string &text;
  std::size_t at = 0;
  int line = 1;
  bool lineStart = true;
  // The last tokens outside parentheses, the parentheses' depth, and the name whose parameter
  // list is open or has just closed.
  std::vector<Token> recent;
  int depth = 0;
  bool closedList = false;
  std::string candidate;
  SourceOutline result;
};

} // namespace

SourceOutline outline(const std::string &source) { return Scanner(source).run(); }

} // namespace shadertoy
