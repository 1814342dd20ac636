// Desktop GLSL to GLSL ES 3.00; see glsl_es.h. One pass reads the source into directives and
// tokens with their lines (comments skipped, line continuations followed); the checks read
// those, and the text is then put together line by line, so every line keeps its number.
#include "glsl_es/glsl_es.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <cstddef>
#include <map>
#include <set>

namespace glsl_es {

namespace {

// What ES has no form of, by the identifier that names it.
const std::map<std::string, std::string> &refusedNames() {
  // Built once, on the first call, and shared by later calls. checkTokens looks up whole
  // identifiers by exact spelling, so `doubled` is not taken for `double`.
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t;
    // Gives a group of names one reason; the message puts the offending name in front, so a reason
    // need not repeat it.
    const auto add = [&t](std::initializer_list<const char *> names, const char *reason) {
      for (const char *name : names)
        t[name] = reason;
    };
    add({"double", "dvec2", "dvec3", "dvec4", "dmat2", "dmat3", "dmat4", "dmat2x2", "dmat2x3",
         "dmat2x4", "dmat3x2", "dmat3x3", "dmat3x4", "dmat4x2", "dmat4x3", "dmat4x4"},
        "double precision is not in GLSL ES 3.00; use float");
    add({"sampler1D", "sampler1DArray", "sampler1DShadow", "sampler1DArrayShadow", "isampler1D",
         "isampler1DArray", "usampler1D", "usampler1DArray", "texture1D", "texture1DLod",
         "texture1DProj", "shadow1D"},
        "1D textures are not in GLSL ES 3.00; use a sampler2D of height 1");
    add({"sampler2DRect", "sampler2DRectShadow", "isampler2DRect", "usampler2DRect",
         "texture2DRect"},
        "rectangle textures are not in GLSL ES 3.00; use a sampler2D");
    add({"samplerBuffer", "isamplerBuffer", "usamplerBuffer"},
        "buffer textures are not in GLSL ES 3.00");
    add({"sampler2DMS", "isampler2DMS", "usampler2DMS", "sampler2DMSArray", "isampler2DMSArray",
         "usampler2DMSArray"},
        "multisampled textures are not in GLSL ES 3.00");
    add({"samplerCubeArray", "samplerCubeArrayShadow", "isamplerCubeArray", "usamplerCubeArray"},
        "cube map arrays are not in GLSL ES 3.00");
    add({"gl_ClipDistance", "gl_CullDistance"}, "clip and cull distances are not in GLSL ES 3.00");
    add({"noperspective"}, "noperspective interpolation is not in GLSL ES 3.00");
    add({"subroutine"}, "subroutines are not in GLSL ES 3.00");
    add({"fma"}, "fma() is not in GLSL ES 3.00; write a * b + c");
    return t;
  }();
  return table;
}

// Layout qualifiers ES 3.00 does not take.
const std::map<std::string, std::string> &refusedLayouts() {
  // Looked up only between the parentheses of a `layout`, so a variable called `index` or
  // `binding` elsewhere is left alone.
  static const std::map<std::string, std::string> table = {
      {"binding", "layout(binding) is not in GLSL ES 3.00; the player sets every sampler's unit"},
      {"origin_upper_left", "origin_upper_left is not in GLSL ES 3.00; flip gl_FragCoord.y"},
      {"pixel_center_integer",
       "pixel_center_integer is not in GLSL ES 3.00; subtract 0.5 from gl_FragCoord.xy"},
      {"index", "dual-source blending (layout(index)) is not in GLSL ES 3.00"},
  };
  return table;
}

// Kept on one line with no line end of its own; translate() ends it and follows it with a `#line`,
// so the insertion shifts no numbers. ES gives a fragment shader no default float precision, and
// most of these sampler types have none in either stage.
const char *const PRECISIONS =
    "precision highp float; precision highp int; precision highp sampler2D; "
    "precision highp sampler3D; precision highp samplerCube; precision highp sampler2DShadow; "
    "precision highp samplerCubeShadow; precision highp sampler2DArray; "
    "precision highp sampler2DArrayShadow; precision highp isampler2D; "
    "precision highp isampler3D; precision highp isamplerCube; precision highp isampler2DArray; "
    "precision highp usampler2D; precision highp usampler3D; precision highp usamplerCube; "
    "precision highp usampler2DArray;";

// `text` is the exact slice of the source, and `line` is the physical line from 1, before the
// source's own `#line` directives are applied.
struct Token {
  enum Kind { IDENTIFIER, NUMBER, PUNCTUATION } kind;
  std::string text;
  int line;
};

// `line` is where the `#` stands, even when continuations carry the directive further. A lone `#`
// leaves `words` empty, so readers check the size first.
struct Directive {
  int line;
  std::vector<std::string> words; // the directive's name first: {"version", "330", "core"}
};

// Both lists are in source order. What stands in a directive goes to `directives` alone, so the
// token checks do not see it.
struct Lexed {
  std::vector<Token> tokens;
  std::vector<Directive> directives;
};

// The cast matters: std::isalpha and std::isalnum are undefined for negative values, which a plain
// char holding a UTF-8 byte may have.
bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Good for one run() per object, since `i` and `line` are not reset. It holds a reference to the
// text, which must outlive it.
class Lexer {
public:
  explicit Lexer(const std::string &text) : s(text) {}

  Lexed run() {
    Lexed out;
    bool lineStart = true;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\n') {
        ++line;
        ++i;
        lineStart = true;
      } else if (c == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
        // The physical line is counted but `lineStart` stays as it was: a `#` after a continued
        // line of code does not start a directive.
        i += 2;
        ++line;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (skipComment()) {
      } else if (c == '#' && lineStart) {
        // directive() stops on the line end without taking it, so the next turn counts the line
        // and sets `lineStart` again.
        out.directives.push_back(directive());
      } else {
        lineStart = false;
        out.tokens.push_back(token());
      }
    }
    return out;
  }

private:
  // Skips a comment at `i`, counting its lines; false when there is none.
  bool skipComment() {
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') {
        // A backslash at the line's end carries a `//` comment onto the next line; both characters
        // are passed here, so the line is counted here too.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
          ++line;
          ++i;
        }
        ++i;
      }
      return true;
    }
    if (s.compare(i, 2, "/*") == 0) {
      i += 2;
      while (i < s.size() && s.compare(i, 2, "*/") != 0) {
        if (s[i] == '\n')
          ++line;
        ++i;
      }
      // An unclosed comment runs to the end of the source; the cap keeps `i` from passing it.
      i = std::min(s.size(), i + 2);
      return true;
    }
    return false;
  }

  // A directive from its `#` to its line's end: its words, comments skipped.
  Directive directive() {
    Directive d{line, {}};
    ++i;
    while (i < s.size() && s[i] != '\n') {
      if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
        i += 2;
        ++line;
      } else if (skipComment()) {
      } else if (identifierChar(s[i])) {
        const std::size_t begin = i;
        while (i < s.size() && identifierChar(s[i]))
          ++i;
        d.words.push_back(s.substr(begin, i - begin));
      } else {
        // Punctuation only separates words: `#extension GL_X : enable` gives {"extension", "GL_X",
        // "enable"}.
        ++i;
      }
    }
    return d;
  }

  // Needs `i` on a character that is neither space nor the start of a comment, and takes at least
  // one character.
  Token token() {
    const std::size_t begin = i;
    if (identifierStart(s[i])) {
      while (i < s.size() && identifierChar(s[i]))
        ++i;
      return {Token::IDENTIFIER, s.substr(begin, i - begin), line};
    }
    // `.5` is a number, while the dot of `v.x` is punctuation followed by an identifier.
    const bool number = std::isdigit(static_cast<unsigned char>(s[i])) ||
                        (s[i] == '.' && i + 1 < s.size() &&
                         std::isdigit(static_cast<unsigned char>(s[i + 1])));
    // A sign belongs to the number only after a decimal exponent: `1e-3` is one token, but
    // `0x1e+2` is three, as `e` is a digit in hexadecimal.
    if (number) {
      // Digits, a fraction, an exponent with its sign, and the suffix (u, f, lf).
      while (i < s.size() &&
             (identifierChar(s[i]) || s[i] == '.' ||
              ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E') &&
               s.compare(begin, 2, "0x") != 0 && s.compare(begin, 2, "0X") != 0)))
        ++i;
      return {Token::NUMBER, s.substr(begin, i - begin), line};
    }
    // `==`, `<=`, `>=` and `!=` as one token, so an initialiser's `=` stands alone.
    const bool compound = std::string("=<>!+-*/").find(s[i]) != std::string::npos;
    // `<<=` comes out as `<` and `<=`, which still leaves no `=` on its own.
    if (i + 1 < s.size() && s[i + 1] == '=' && compound)
      i += 2;
    else
      ++i;
    return {Token::PUNCTUATION, s.substr(begin, i - begin), line};
  }

  const std::string &s;
  std::size_t i = 0;
  // The physical line of the byte at `i`; whatever steps over a line end must add one, or later
  // positions drift.
  int line = 1;
};

bool endsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool startsWith(const std::string &text, const std::string &start) {
  return text.compare(0, start.size(), start) == 0;
}

// Appends refusals with physical lines; translate() turns them into the compiler's numbering and
// sorts them.
void checkTokens(const std::vector<Token> &tokens, std::vector<Refusal> &refusals) {
  const auto &names = refusedNames();
  const auto &layouts = refusedLayouts();
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const Token &token = tokens[t];
    if (token.kind == Token::NUMBER) {
      // Lowered so that `1.0lf` and `1.0LF` are both found; the message quotes the literal as
      // written.
      std::string lower = token.text;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      if (endsWith(lower, "lf") && !startsWith(lower, "0x"))
        refusals.push_back({token.line, "double precision literals (" + token.text +
                                            ") are not in GLSL ES 3.00; drop the lf"});
      continue;
    }
    if (token.kind != Token::IDENTIFIER)
      continue;
    if (auto found = names.find(token.text); found != names.end()) {
      refusals.push_back({token.line, token.text + ": " + found->second});
    } else if (token.text == "layout" && t + 1 < tokens.size() && tokens[t + 1].text == "(") {
      // Each refused qualifier gets its own refusal, at its own line when the layout spans
      // several.
      for (std::size_t q = t + 2; q < tokens.size() && tokens[q].text != ")"; ++q)
        if (auto bad = layouts.find(tokens[q].text); bad != layouts.end())
          refusals.push_back({tokens[q].line, bad->second});
    } else if (token.text == "uniform") {
      // A declaration up to its `;` (a block's `{` ends the search): an `=` outside
      // parentheses and brackets is an initialiser.
      int depth = 0;
      // In `uniform float a[2] = float[2](1.0, 2.0);` the brackets take `depth` to 1 and back to
      // 0, so the `=` after them is refused. The search stops there, giving one refusal per
      // declaration. `t` does not move, so the type is still checked by the outer loop.
      for (std::size_t q = t + 1; q < tokens.size(); ++q) {
        const std::string &p = tokens[q].text;
        if (p == ";" || p == "{")
          break;
        if (p == "(" || p == "[")
          ++depth;
        else if (p == ")" || p == "]")
          --depth;
        else if (p == "=" && depth == 0) {
          refusals.push_back({tokens[q].line,
                              "uniform initialisers are not in GLSL ES 3.00; give the value in "
                              "the shader as a constant, or set it from a track"});
          break;
        }
      }
    }
  }
}

// The source's lines, each without its line end.
std::vector<std::string> splitLines(const std::string &source) {
  // There is one more line than there are line ends, matching the lexer's count: "a\n" gives "a"
  // and "". A '\r' stays in its line and is so written back unchanged.
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin <= source.size()) {
    const std::size_t end = source.find('\n', begin);
    if (end == std::string::npos) {
      lines.push_back(source.substr(begin));
      break;
    }
    lines.push_back(source.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Where a compiler puts each physical line of the source: its number and source string, as
// the source's `#line` directives set them (`shift`: 1 where the line after `#line n` is n + 1).
struct Position {
  int line;
  int string;
};
// The result is indexed by physical line from 1, slot 0 being unused. The second extra slot is the
// line after the last, which translate() reads when it inserts something there.
std::vector<Position> positions(std::size_t lineCount, const std::vector<Directive> &directives,
                                int shift) {
  std::map<int, const Directive *> lineDirectives;
  for (const Directive &d : directives)
    if (d.words.size() > 1 && d.words[0] == "line")
      lineDirectives[d.line] = &d;
  std::vector<Position> out(lineCount + 2);
  Position next{1, 0};
  for (std::size_t physical = 1; physical < out.size(); ++physical) {
    out[physical] = next;
    next.line += 1;
    if (auto found = lineDirectives.find(int(physical)); found != lineDirectives.end()) {
      const std::vector<std::string> &words = found->second->words;
      next.line = std::atoi(words[1].c_str()) + shift;
      // Without a second number the current source string stays in force.
      if (words.size() > 2)
        next.string = std::atoi(words[2].c_str());
    }
  }
  return out;
}

std::string lineDirective(const Position &at) {
  const std::string string = at.string != 0 ? " " + std::to_string(at.string) : "";
  return "#line " + std::to_string(at.line) + string;
}

} // namespace

// All refusals are gathered before anything is written, so one call reports them together, and
// `text` stays empty when there are any.
Translation translate(const std::string &source) {
  Translation result;
  const Lexed lexed = Lexer(source).run();
  // With no code at all, a line beyond any real one makes every `#extension` count as leading.
  const int firstCodeLine = lexed.tokens.empty() ? 1 << 30 : lexed.tokens.front().line;

  // The `#version`, which must come first, and the `#extension`s before the first code.
  const Directive *version = nullptr;
  for (const Directive &d : lexed.directives)
    if (!d.words.empty() && d.words[0] == "version") {
      version = &d;
      break;
    }
  // A source without `#version` is GLSL 1.10 by the language's rule, which also gives it the older
  // `#line` counting below.
  const std::string number = version && version->words.size() > 1 ? version->words[1] : "110";
  const std::string profile = version && version->words.size() > 2 ? version->words[2] : "";
  if (number == "100")
    return {source, {}};
  const int value = std::atoi(number.c_str());
  // Desktop GLSL before 3.30 counts the line after `#line n` as n + 1.
  const int shift = profile != "es" && value < 330 ? 1 : 0;
  const std::vector<std::string> lines = splitLines(source);
  const std::vector<Position> at = positions(lines.size(), lexed.directives, shift);
  // Takes a physical line and stores the number and source string a compiler would report. `lines`
  // is never empty, so the clamp always has a valid range.
  const auto refuse = [&](int physical, const std::string &reason) {
    const Position p = at[std::size_t(std::clamp(physical, 1, int(lines.size())))];
    result.refusals.push_back({p.line, reason, p.string});
  };

  int lastLeadingExtension = 0;
  for (const Directive &d : lexed.directives) {
    if (d.words.size() > 1 && d.words[0] == "extension") {
      const std::string &name = d.words[1];
      for (const char *prefix : {"GL_ARB_", "GL_NV_", "GL_AMD_", "GL_ATI_"})
        if (startsWith(name, prefix))
          refuse(d.line, "the extension " + name + " is desktop OpenGL's, not WebGL 2's");
      // An extension after the first code must not move the precisions down, as they have to come
      // before the code that relies on them.
      if (d.line < firstCodeLine)
        lastLeadingExtension = std::max(lastLeadingExtension, d.line);
    }
  }

  const int versionLine = version ? version->line : 0; // 0: the source has none
  // 310 and 320 are refused here. A version that is not a number reads as 0 and fails the range
  // check of the desktop branch.
  if (version && profile == "es" && value != 300)
    refuse(versionLine, "#version " + number + " es needs a newer OpenGL ES than WebGL 2's 3.0; " +
                            "write #version 300 es");
  else if (version && profile != "es" && (value < 110 || value > 460))
    refuse(versionLine, "#version " + number + " is no GLSL version");

  // Collected apart because these still carry physical lines, which refuse() converts.
  std::vector<Refusal> found;
  checkTokens(lexed.tokens, found);
  for (const Refusal &r : found)
    refuse(r.line, r.reason);
  // Sorted by source string, then by line; the stable sort keeps refusals of the same line in the
  // order they were found.
  std::stable_sort(result.refusals.begin(), result.refusals.end(),
                   [](const Refusal &a, const Refusal &b) {
                     return a.string != b.string ? a.string < b.string : a.line < b.line;
                   });
  if (!result.ok())
    return result;

  // The precisions go after the version and the leading extensions, before any code.
  const int precisionAfter = std::max(versionLine, lastLeadingExtension);
  const std::set<int> lineDirectives = [&] {
    std::set<int> set;
    for (const Directive &d : lexed.directives)
      if (d.words.size() > 1 && d.words[0] == "line")
        set.insert(d.line);
    return set;
  }();
  std::string &out = result.text;
  out.reserve(source.size() + 1024);
  // The version has to be the very first line. If extensions lead the source, the `#line` follows
  // at once so they keep their numbers; otherwise the next step writes it after the precisions.
  if (versionLine == 0)
    out += std::string(VERSION_LINE) + "\n" +
           (precisionAfter > 0 ? lineDirective(at[1]) + "\n" : "");
  if (precisionAfter == 0)
    out += std::string(PRECISIONS) + "\n" + lineDirective(at[1]) + "\n";
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const int physical = int(n) + 1;
    if (physical == versionLine)
      out += VERSION_LINE;
    else if (shift != 0 && lineDirectives.count(physical) != 0)
      // What the line after it is numbered, said the ES way.
      out += lineDirective(at[std::size_t(physical) + 1]);
    else
      out += lines[n];
    if (n + 1 < lines.size())
      out += '\n';
    if (physical == precisionAfter)
      out += std::string(n + 1 < lines.size() ? "" : "\n") + PRECISIONS + "\n" +
             lineDirective(at[std::size_t(physical) + 1]) + "\n";
  }
  return result;
}

std::string describe(const Refusal &refusal, const std::string &file) {
  return file + ":" + std::to_string(refusal.line) + ": " + refusal.reason;
}

} // namespace glsl_es
