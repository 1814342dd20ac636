// Conditional groups and `#if` expressions; see preprocessor.h. Comments are blanked first, so
// a directive inside one is none; each logical line (continued by a backslash) is one line.
#include "shadertoy/preprocessor.h"

#include <cctype>
#include <cstdint>
#include <set>
#include <vector>

namespace shadertoy {

namespace {

// The cast matters: a plain char may be negative for bytes from 0x80 up, and passing a negative
// value to the cctype functions is undefined.
bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Works in place and never changes the length, so offsets taken before a call stay valid after it;
// preprocess relies on this as it walks the text. An `end` past the text is clipped.
void blank(std::string &text, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end && i < text.size(); ++i)
    if (text[i] != '\n')
      text[i] = ' ';
}

// Comments as spaces, line ends kept (an escaped line end in a line comment continues it).
void blankComments(std::string &text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, "//") == 0) {
      const std::size_t from = at;
      while (at < text.size() && text[at] != '\n') {
        // Steps over the backslash here and its line end below, so the loop does not stop at that
        // line end and the next line is blanked as comment too.
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\n')
          ++at;
        ++at;
      }
      blank(text, from, at);
    } else if (text.compare(at, 2, "/*") == 0) {
      const std::size_t close = text.find("*/", at + 2);
      // A block comment that is never closed runs to the end of the text.
      const std::size_t end = close == std::string::npos ? text.size() : close + 2;
      blank(text, at, end);
      at = end;
    } else {
      ++at;
    }
  }
}

struct Token {
  enum Kind { NUMBER, NAME, OPERATOR } kind;
  std::string text;
  // Only set for NUMBER; names and operators leave it 0.
  long long value = 0;
};

// The tokens of an expression; false at a character no expression has (or a real number).
bool tokenize(const std::string &text, std::vector<Token> &tokens) {
  static const char *const pairs[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // Only the backslash is stepped over; the line end after it is skipped as white space on the
    // next round.
    if (std::isspace(static_cast<unsigned char>(c)) || (c == '\\' && at + 1 < text.size() &&
                                                        text[at + 1] == '\n')) {
      ++at;
    } else if (identifierStart(c)) {
      const std::size_t from = at;
      while (at < text.size() && identifierPart(text[at]))
        ++at;
      tokens.push_back({Token::NAME, text.substr(from, at - from)});
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const std::size_t from = at;
      // Takes letters and dots along with the digits, so that `1.5` or `12ab` is one word which
      // the digit check below rejects, rather than a number followed by something else.
      while (at < text.size() && (identifierPart(text[at]) || text[at] == '.'))
        ++at;
      std::string digits = text.substr(from, at - from);
      while (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U'))
        digits.pop_back();
      int base = 10;
      std::size_t first = 0;
      // `0x1F` is read from its third character in base 16 and gives 31, `010` from its second in
      // base 8 and gives 8. A lone `0` stays decimal, as both cases ask for more than one
      // character.
      if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        first = 2;
      } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        first = 1;
      }
      if (first >= digits.size() && base == 16)
        return false;
      uint64_t value = 0;
      for (std::size_t i = first; i < digits.size(); ++i) {
        const char d = char(std::tolower(static_cast<unsigned char>(digits[i])));
        // 99 is above every base, so a dot or a letter past `f` fails the test below, just as an 8
        // does in an octal number.
        const int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                          : (d >= 'a' && d <= 'f')                  ? d - 'a' + 10
                                                                    : 99;
        if (digit >= base)
          return false;
        // Unsigned, so that a number too long for 64 bits wraps instead of overflowing.
        value = value * uint64_t(base) + uint64_t(digit);
      }
      tokens.push_back({Token::NUMBER, digits, static_cast<long long>(value)});
    } else {
      // The pairs win over single characters, so `<=` is one token. A character that is no
      // operator still becomes a token here; Parser has no rule for it and fails there.
      std::string op(1, c);
      for (const char *pair : pairs)
        if (text.compare(at, 2, pair) == 0)
          op = pair;
      at += op.size();
      tokens.push_back({Token::OPERATOR, op});
    }
  }
  return true;
}

// `defined` resolved and object-like macros replaced, recursively but never into a macro being
// replaced; other names become 0. Bounded, so a macro that grows without end fails.
class Expander {
public:
  explicit Expander(const Macros &macros) : macros(macros) {}

  // Appends to `out` rather than replacing it, so a nested call writes its tokens right where the
  // macro stood. They get no parentheses: with `#define S 1 + 2`, `S * 2` becomes `1 + 2 * 2`,
  // which is 5.
  bool expand(const std::vector<Token> &in, std::vector<Token> &out, int depth) {
    if (depth > 64)
      return false;
    for (std::size_t i = 0; i < in.size(); ++i) {
      // The depth limit alone does not bound the output: twenty macros that each name the one
      // before twice nest only twenty deep but would give over a million tokens.
      if (out.size() > 100000)
        return false;
      const Token &token = in[i];
      if (token.kind != Token::NAME) {
        out.push_back(token);
        continue;
      }
      // Must come before the macro lookup, since the operand is asked about and not replaced: with
      // `#define X 0`, `defined X` is 1.
      if (token.text == "defined") {
        std::string name;
        if (i + 1 < in.size() && in[i + 1].kind == Token::NAME) {
          name = in[++i].text;
        } else if (i + 3 < in.size() && in[i + 1].text == "(" && in[i + 2].kind == Token::NAME &&
                   in[i + 3].text == ")") {
          name = in[i + 2].text;
          i += 3;
        } else {
          return false;
        }
        out.push_back({Token::NUMBER, name, macros.count(name) != 0 ? 1 : 0});
        continue;
      }
      const auto macro = macros.find(token.text);
      // A macro met again inside its own replacement falls through to the 0 at the end of the
      // loop, so with `#define A A + 1` the condition `A` reads `0 + 1`.
      if (macro != macros.end() && active.count(token.text) == 0) {
        if (macro->second.functionLike) {
          // Its arguments go with it; what it would give is not worked out here.
          if (i + 1 < in.size() && in[i + 1].text == "(") {
            int open = 0;
            // Counts nested parentheses and stops on the one that closes the list, which the outer
            // loop then steps past: `F(1, (2)) + 3` leaves `0 + 3`. An unclosed list swallows the
            // remaining tokens.
            for (++i; i < in.size(); ++i) {
              open += in[i].text == "(" ? 1 : in[i].text == ")" ? -1 : 0;
              if (open == 0)
                break;
            }
          }
          out.push_back({Token::NUMBER, "0", 0});
          continue;
        }
        std::vector<Token> replacement;
        // A replacement that is no integer expression text, such as `3.14`, fails the whole
        // condition. An empty one adds no tokens, so `#if FLAG` after a bare `#define FLAG` leaves
        // Parser nothing to read and fails too.
        if (!tokenize(macro->second.replacement, replacement))
          return false;
        active.insert(token.text);
        const bool ok = expand(replacement, out, depth + 1);
        // Taken out again so that a second use beside the first, as in `A + A`, is replaced as
        // well.
        active.erase(token.text);
        if (!ok)
          return false;
        continue;
      }
      out.push_back({Token::NUMBER, token.text, 0});
    }
    return true;
  }

private:
  // Held by reference: the map must outlive the Expander and stay unchanged while it runs.
  const Macros &macros;
  std::set<std::string> active;
};

// C's precedence, from `?:` down to the unary operators; arithmetic wraps as unsigned does, so
// no input is undefined behaviour.
class Parser {
public:
  explicit Parser(const std::vector<Token> &tokens) : tokens(tokens) {}

  // Tokens left over mean failure, so `1 2` is rejected although `1` alone parses.
  bool whole(long long &value) { return conditional(value) && at == tokens.size(); }

private:
  bool peek(const char *op) const {
    return at < tokens.size() && tokens[at].kind == Token::OPERATOR && tokens[at].text == op;
  }
  bool take(const char *op) {
    if (!peek(op))
      return false;
    ++at;
    return true;
  }

  bool conditional(long long &value) {
    if (!binary(0, value))
      return false;
    if (!take("?"))
      return true;
    long long yes = 0, no = 0;
    // The last operand recurses into conditional, which makes `a ? b : c ? d : e` group to the
    // right.
    if (!conditional(yes) || !take(":") || !conditional(no))
      return false;
    value = value != 0 ? yes : no;
    return true;
  }

  // Binary operators by level, the loosest first.
  bool binary(int level, long long &value) {
    // The index is the level: 0 is `||`, 9 is `* / %`, and the level after the last goes to unary.
    // In `1 + 2 * 3`, level 8 reads 1, meets `+`, and has level 9 read `2 * 3` as its right side,
    // giving 7.
    static const std::vector<std::vector<const char *>> levels = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="},
        {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
    if (level == int(levels.size()))
      return unary(value);
    if (!binary(level + 1, value))
      return false;
    // Folding each right side into `value` groups to the left: `10 - 3 - 2` becomes 7, then 5. The
    // right side is read one level tighter, so it cannot swallow the next operator of this level.
    for (;;) {
      const char *found = nullptr;
      for (const char *op : levels[std::size_t(level)])
        if (peek(op))
          found = op;
      if (found == nullptr)
        return true;
      ++at;
      long long right = 0;
      if (!binary(level + 1, right) || !apply(found, value, right))
        return false;
    }
  }

  // The order of the chain matters: only `/` and `%` get as far as the test for a zero divisor and
  // for INT64_MIN by -1, whose quotient does not fit. Those are the cases that return false. A
  // negative shift count is huge once unsigned, so it gives 0 like any count from 64 up.
  static bool apply(const std::string &op, long long &left, long long right) {
    const uint64_t a = uint64_t(left), b = uint64_t(right);
    if (op == "||") left = (left != 0 || right != 0);
    else if (op == "&&") left = (left != 0 && right != 0);
    else if (op == "|") left = static_cast<long long>(a | b);
    else if (op == "^") left = static_cast<long long>(a ^ b);
    else if (op == "&") left = static_cast<long long>(a & b);
    else if (op == "==") left = left == right;
    else if (op == "!=") left = left != right;
    else if (op == "<") left = left < right;
    else if (op == ">") left = left > right;
    else if (op == "<=") left = left <= right;
    else if (op == ">=") left = left >= right;
    else if (op == "<<") left = b >= 64 ? 0 : static_cast<long long>(a << b);
    else if (op == ">>") left = b >= 64 ? 0 : left >> b;
    else if (op == "+") left = static_cast<long long>(a + b);
    else if (op == "-") left = static_cast<long long>(a - b);
    else if (op == "*") left = static_cast<long long>(a * b);
    else if (right == 0 || (left == INT64_MIN && right == -1)) return false;
    else if (op == "/") left = left / right;
    else left = left % right;
    return true;
  }

  bool unary(long long &value) {
    // Each prefix operator calls unary again, so they stack: `!!5` is 1, and `--5` is two minus
    // signs giving 5, as tokenize makes no `--`.
    if (take("!")) {
      if (!unary(value))
        return false;
      value = value == 0;
      return true;
    }
    if (take("~")) {
      if (!unary(value))
        return false;
      value = static_cast<long long>(~uint64_t(value));
      return true;
    }
    if (take("-")) {
      if (!unary(value))
        return false;
      // Subtracting as unsigned keeps the negation of INT64_MIN defined; it wraps to itself.
      value = static_cast<long long>(0 - uint64_t(value));
      return true;
    }
    if (take("+"))
      return unary(value);
    if (take("(")) {
      if (!conditional(value) || !take(")"))
        return false;
      return true;
    }
    // Only numbers are operands here, so the tokens must have been through Expander, which turns
    // each name into a number or its replacement.
    if (at < tokens.size() && tokens[at].kind == Token::NUMBER) {
      value = tokens[at++].value;
      return true;
    }
    return false;
  }

  const std::vector<Token> &tokens;
  std::size_t at = 0;
};

// One conditional group: whether the text around it is kept, whether this branch is, and
// whether any branch so far was.
struct Group {
  // Fixed when the group opens and already covers all groups around it, so looking at the
  // innermost group is enough.
  bool outerLive;
  bool taken;
  bool anyTaken;
};

// `#name rest`: the directive's name and the text after it, continuations joined.
void splitDirective(const std::string &line, std::string &name, std::string &rest) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\n') {
      text += ' ';
      ++i;
    } else {
      text += line[i];
    }
  }
  // Needs a `#` in the line; preprocess calls this only after finding one.
  std::size_t at = text.find('#') + 1;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
    ++at;
  const std::size_t from = at;
  while (at < text.size() && identifierPart(text[at]))
    ++at;
  name = text.substr(from, at - from);
  // Starts right behind the name, so `#if(X)` gives `if` and `(X)`. A lone `#` gives an empty
  // name, which matches no directive.
  rest = text.substr(at);
}

// Also drops the carriage return that a line ending in CR LF leaves behind.
std::string trim(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t\r\f\v");
  if (first == std::string::npos)
    return "";
  const std::size_t last = text.find_last_not_of(" \t\r\f\v");
  return text.substr(first, last - first + 1);
}

// The first identifier of `rest`, and where it ends.
std::string firstName(const std::string &rest, std::size_t &end) {
  std::size_t at = 0;
  while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at])))
    ++at;
  const std::size_t from = at;
  while (at < rest.size() && identifierPart(rest[at]))
    ++at;
  // preprocess looks at the character at this position to tell a function-like macro from an
  // object-like one.
  end = at;
  return rest.substr(from, at - from);
}

} // namespace

// `value` may have been written even when this returns false, so the result must be tested first.
bool evaluate(const std::string &expression, const Macros &macros, long long &value) {
  std::vector<Token> tokens, expanded;
  if (!tokenize(expression, tokens))
    return false;
  Expander expander(macros);
  if (!expander.expand(tokens, expanded, 0))
    return false;
  return Parser(expanded).whole(value);
}

Preprocessed preprocess(const std::string &source, const Macros &predefined) {
  Preprocessed result;
  result.code = source;
  result.macros = predefined;
  std::string &code = result.code;
  blankComments(code);
  std::vector<Group> groups;
  const auto live = [&groups] {
    return groups.empty() || (groups.back().outerLive && groups.back().taken);
  };
  std::size_t at = 0;
  while (at < code.size()) {
    // One logical line: [at, end), continued lines included.
    std::size_t end = at;
    while (end < code.size() && code[end] != '\n') {
      if (code[end] == '\\' && end + 1 < code.size() && code[end + 1] == '\n')
        ++end;
      ++end;
    }
    const std::size_t first = code.find_first_not_of(" \t\r\f\v", at);
    // On a blank line `first` is the line end itself, or npos at the end of the text; neither is
    // below `end`, so the code[first] lookup stays in range.
    if (first < end && code[first] == '#') {
      std::string name, rest;
      splitDirective(code.substr(first, end - first), name, rest);
      long long value = 0;
      if (name == "if" || name == "ifdef" || name == "ifndef") {
        // A group inside a dropped one is still pushed, so that its `#endif` closes it and not the
        // outer group. Its condition is not evaluated.
        const bool outer = live();
        bool taken = false;
        if (outer) {
          std::size_t after = 0;
          // For `#ifdef` and `#ifndef` the two sides of the comparison must agree: with X
          // undefined, `#ifndef X` compares false with false and is taken.
          if (name == "if")
            taken = evaluate(rest, result.macros, value) && value != 0;
          else
            taken = (result.macros.count(firstName(rest, after)) != 0) == (name == "ifdef");
        }
        groups.push_back({outer, taken, taken});
      } else if (name == "elif" && !groups.empty()) {
        Group &group = groups.back();
        // The condition is evaluated only when no earlier branch was taken: after `#if 0`, `#elif
        // 1`, a further `#elif 1` is dropped.
        group.taken = group.outerLive && !group.anyTaken && evaluate(rest, result.macros, value) &&
                      value != 0;
        group.anyTaken = group.anyTaken || group.taken;
      } else if (name == "else" && !groups.empty()) {
        Group &group = groups.back();
        group.taken = group.outerLive && !group.anyTaken;
        // Set even when the branch is dropped, so nothing after the `#else` in this group can be
        // taken.
        group.anyTaken = true;
      } else if (name == "endif" && !groups.empty()) {
        groups.pop_back();
      } else if (name == "define" && live()) {
        std::size_t after = 0;
        const std::string macro = firstName(rest, after);
        if (!macro.empty()) {
          Macro made;
          // The parenthesis must touch the name: `F(x) x*2` is function-like with replacement
          // `x*2`, while `F (x)` is object-like with replacement `(x)`.
          made.functionLike = after < rest.size() && rest[after] == '(';
          if (made.functionLike)
            after = rest.find(')', after) == std::string::npos ? rest.size()
                                                               : rest.find(')', after) + 1;
          made.replacement = trim(rest.substr(after));
          result.macros[macro] = made;
        }
      } else if (name == "undef" && live()) {
        std::size_t after = 0;
        result.macros.erase(firstName(rest, after));
      }
      blank(code, at, end);
    } else if (!live()) {
      blank(code, at, end);
    }
    // Steps over the line end; after a last line without one this passes the size and ends the
    // loop.
    at = end + 1;
  }
  return result;
}

} // namespace shadertoy
