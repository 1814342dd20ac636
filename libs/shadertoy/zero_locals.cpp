// Initialisers for uninitialised locals; see zero_locals.h. The code is read as tokens with
// their places; statements in function bodies are told apart by their first tokens (a type,
// then a name, is a declaration: GLSL has no statement of that shape otherwise), and every
// change is an insertion at a place, made only once its whole statement has been read.
#include "shadertoy/zero_locals.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <vector>

namespace shadertoy {

namespace {

bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Token {
  std::size_t begin;
  std::size_t end;
  std::string text;
  bool name;
};

std::vector<Token> tokens(const std::string &code) {
  std::vector<Token> out;
  std::size_t at = 0;
  while (at < code.size()) {
    const char c = code[at];
    const std::size_t from = at;
    if (identifierStart(c)) {
      while (at < code.size() && identifierPart(code[at]))
        ++at;
      out.push_back({from, at, code.substr(from, at - from), true});
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && at + 1 < code.size() &&
                std::isdigit(static_cast<unsigned char>(code[at + 1])))) {
      while (at < code.size() &&
             (identifierPart(code[at]) || code[at] == '.' ||
              ((code[at] == '-' || code[at] == '+') && (code[at - 1] == 'e' || code[at - 1] == 'E'))))
        ++at;
      out.push_back({from, at, code.substr(from, at - from), false});
    } else if (std::isspace(static_cast<unsigned char>(c)) || c == '\\') {
      ++at;
    } else {
      ++at;
      out.push_back({from, at, std::string(1, c), false});
    }
  }
  return out;
}

// The types whose zero is `T(0)`.
const std::set<std::string> &basicTypes() {
  static const std::set<std::string> types = {
      "float",  "int",    "uint",   "bool",   "double", "vec2",   "vec3",   "vec4",
      "ivec2",  "ivec3",  "ivec4",  "uvec2",  "uvec3",  "uvec4",  "bvec2",  "bvec3",
      "bvec4",  "dvec2",  "dvec3",  "dvec4",  "mat2",   "mat3",   "mat4",   "mat2x2",
      "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4",
      "dmat2",  "dmat3",  "dmat4"};
  return types;
}

bool precisionWord(const std::string &word) {
  return word == "highp" || word == "mediump" || word == "lowp" || word == "precise";
}

// The most elements a struct's array member is given zeros for in its constructor.
constexpr long long MAX_MEMBER_ARRAY = 1024;

class Rewriter {
public:
  Rewriter(const std::string &code, const Macros &macros, bool arrayConstructors)
      : code(code), list(tokens(code)), macros(macros), arrayConstructors(arrayConstructors) {}

  std::vector<std::pair<std::size_t, std::string>> run() {
    while (at < list.size()) {
      if (is("struct")) {
        structure();
      } else if (is("{")) {
        if (at > 0 && list[at - 1].text == ")") {
          ++at;
          block();
        } else {
          skipGroup();
        }
      } else {
        ++at;
      }
    }
    return std::move(insertions);
  }

private:
  bool is(const char *text) const { return at < list.size() && list[at].text == text; }
  bool isAt(std::size_t i, const char *text) const { return i < list.size() && list[i].text == text; }

  // Past the bracket group opening at `at` ("(", "[" or "{"), nested groups included.
  void skipGroup() {
    int depth = 0;
    for (; at < list.size(); ++at) {
      const std::string &t = list[at].text;
      depth += (t == "(" || t == "[" || t == "{") ? 1 : (t == ")" || t == "]" || t == "}") ? -1 : 0;
      if (depth == 0) {
        ++at;
        return;
      }
    }
  }

  // Past the statement at `at`: its `;` consumed, a `}` or `{` that ends a block left.
  void skipStatement() {
    int depth = 0;
    for (; at < list.size(); ++at) {
      const std::string &t = list[at].text;
      if (depth == 0 && (t == "}" || t == "{"))
        return;
      if (depth == 0 && t == ";") {
        ++at;
        return;
      }
      depth += (t == "(" || t == "[") ? 1 : (t == ")" || t == "]") ? -1 : 0;
    }
  }

  // The statements of a block whose `{` is behind `at`, up to and past its `}`.
  void block() {
    while (at < list.size()) {
      const std::string &t = list[at].text;
      if (t == "}") {
        ++at;
        return;
      }
      if (t == "{") {
        ++at;
        block();
      } else if (t == ";" || t == ":" || t == "else" || t == "do" || t == "default") {
        ++at;
      } else if (t == "struct") {
        structure();
        skipStatement();
      } else if (t == "if" || t == "while" || t == "switch") {
        ++at;
        if (is("("))
          skipGroup();
      } else if (t == "for") {
        ++at;
        if (is("(")) {
          const std::size_t open = at++;
          declaration(true);
          // The rest of the header, whatever the declaration's reading left.
          at = open;
          skipGroup();
        }
      } else if (t == "case") {
        while (at < list.size() && !is(":") && !is("}"))
          ++at;
      } else {
        declaration(false);
      }
    }
  }

  // The zero of a type, "" when it has none known.
  std::string zeroOf(const std::string &type) const {
    if (basicTypes().count(type) != 0)
      return type + "(0)";
    const auto found = structs.find(type);
    return found == structs.end() ? std::string() : found->second;
  }
  bool isType(const std::string &word) const {
    return basicTypes().count(word) != 0 || structs.count(word) != 0;
  }

  // The text between the brackets of the group opening at `at`, and `at` past it.
  std::string bracketed() {
    const std::size_t open = at;
    skipGroup();
    if (at == 0 || at > list.size() || list[at - 1].text != "]")
      return "";
    return code.substr(list[open].end, list[at - 1].begin - list[open].end);
  }

  // A statement that may declare variables; when it does, each declarator without an
  // initialiser gets one. With `header` it is a `for` header's first part: arrays there keep
  // no loop, so they stay as they are.
  void declaration(bool header) {
    const std::size_t start = at;
    while (at < list.size() && precisionWord(list[at].text))
      ++at;
    if (at >= list.size() || !isType(list[at].text) || !list[at].name) {
      at = start;
      skipStatement();
      return;
    }
    const std::string type = list[at++].text;
    std::string typeSize;
    bool typeArray = false;
    if (is("[")) {
      typeArray = true;
      typeSize = bracketed();
    }
    if (at >= list.size() || !list[at].name || isType(list[at].text)) {
      at = start;
      skipStatement();
      return;
    }
    std::vector<std::pair<std::size_t, std::string>> made;
    std::string loops;
    for (;;) {
      if (at >= list.size() || !list[at].name) {
        at = start;
        skipStatement();
        return;
      }
      const std::string name = list[at++].text;
      bool array = typeArray;
      bool nested = false;
      std::string size = typeSize;
      while (is("[")) {
        nested = nested || array;
        array = true;
        size = bracketed();
      }
      const std::size_t declaratorEnd = list[at - 1].end;
      if (is("=")) {
        // The initialiser runs to the next `,` or `;` outside brackets.
        int depth = 0;
        for (++at; at < list.size(); ++at) {
          const std::string &t = list[at].text;
          if (depth == 0 && (t == "," || t == ";"))
            break;
          depth += (t == "(" || t == "[" || t == "{") ? 1 : (t == ")" || t == "]" || t == "}") ? -1 : 0;
        }
      } else {
        const std::string zero = zeroOf(type);
        if (!array && !zero.empty()) {
          made.push_back({declaratorEnd, " = " + zero});
        } else if (array && !nested && !header && !zero.empty() &&
                   size.find_first_not_of(" \t") != std::string::npos) {
          loops += " for (int shadertoyZero = 0; shadertoyZero < (" + size +
                   "); ++shadertoyZero) " + name + "[shadertoyZero] = " + zero + ";";
        }
      }
      if (is(",")) {
        ++at;
        continue;
      }
      if (is(";")) {
        if (!loops.empty())
          made.push_back({list[at].end, loops});
        ++at;
        insertions.insert(insertions.end(), made.begin(), made.end());
        return;
      }
      at = start;
      skipStatement();
      return;
    }
  }

  // `struct Name { members }` from `at`, left past its `}`: the struct's zero is known when
  // every member's is.
  void structure() {
    ++at;
    std::string name;
    if (at < list.size() && list[at].name)
      name = list[at++].text;
    if (!is("{"))
      return;
    ++at;
    bool known = true;
    std::vector<std::string> members;
    while (at < list.size() && !is("}")) {
      while (at < list.size() && precisionWord(list[at].text))
        ++at;
      if (at >= list.size() || !isType(list[at].text)) {
        known = false;
        skipMember();
        continue;
      }
      const std::string type = list[at++].text;
      std::string typeSize;
      bool typeArray = false;
      if (is("[")) {
        typeArray = true;
        typeSize = bracketed();
      }
      while (at < list.size() && list[at].name) {
        ++at;
        std::string size = typeSize;
        bool array = typeArray, nested = false;
        while (is("[")) {
          nested = nested || array;
          array = true;
          size = bracketed();
        }
        std::string zero = zeroOf(type);
        if (array) {
          long long count = 0;
          if (!arrayConstructors || nested || !evaluate(size, macros, count) || count < 1 ||
              count > MAX_MEMBER_ARRAY) {
            zero.clear();
          } else if (!zero.empty()) {
            std::string elements;
            for (long long i = 0; i < count; ++i)
              elements += (i == 0 ? "" : ", ") + zero;
            zero = type + "[" + std::to_string(count) + "](" + elements + ")";
          }
        }
        known = known && !zero.empty();
        members.push_back(zero);
        if (!is(","))
          break;
        ++at;
      }
      if (!is(";"))
        known = false;
      skipMember();
    }
    if (is("}"))
      ++at;
    if (name.empty())
      return;
    std::string zero;
    if (known && !members.empty()) {
      zero = name + "(";
      for (std::size_t i = 0; i < members.size(); ++i)
        zero += (i == 0 ? "" : ", ") + members[i];
      zero += ")";
    }
    structs[name] = zero;
  }

  // Past the member declaration at `at` (its `;`), stopping at the struct's `}`.
  void skipMember() {
    while (at < list.size() && !is(";") && !is("}")) {
      if (is("{") || is("(") || is("["))
        skipGroup();
      else
        ++at;
    }
    if (is(";"))
      ++at;
  }

  const std::string &code;
  const std::vector<Token> list;
  const Macros &macros;
  const bool arrayConstructors;
  std::size_t at = 0;
  std::map<std::string, std::string> structs;
  std::vector<std::pair<std::size_t, std::string>> insertions;
};

} // namespace

std::string zeroLocals(const std::string &source, const std::string &code, const Macros &macros,
                       bool arrayConstructors) {
  std::vector<std::pair<std::size_t, std::string>> insertions =
      Rewriter(code, macros, arrayConstructors).run();
  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string out;
  out.reserve(source.size() + insertions.size() * 12);
  std::size_t from = 0;
  for (const auto &insertion : insertions) {
    const std::size_t place = std::min(insertion.first, source.size());
    out.append(source, from, place - from);
    out += insertion.second;
    from = place;
  }
  out.append(source, from, std::string::npos);
  return out;
}

} // namespace shadertoy
