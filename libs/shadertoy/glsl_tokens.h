// What a GLSL source is made of, as far as wrapping it needs: its preprocessor directives
// (with their lines), the functions it defines and the identifiers it uses. Comments are
// skipped; macros are not expanded and conditional blocks are not evaluated.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace shadertoy {

struct Directive {
  // The line's number in the file, from 1, and its first and past-the-last byte in the source
  // (without the line end).
  int line = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  // "version", "extension", "define", ...; `words` are the identifiers and numbers after it,
  // e.g. {"330", "core"} or {"GL_OES_standard_derivatives", "enable"}.
  std::string name;
  std::vector<std::string> words;
};

struct SourceOutline {
  std::vector<Directive> directives;
  // Names followed by a parameter list and a body: `void f(...) {`.
  std::set<std::string> definedFunctions;
  // Every identifier outside comments and directives.
  std::set<std::string> identifiers;
  // The names of `#define`s.
  std::set<std::string> macros;
};

// Reads `source`; never fails (unknown characters are skipped).
SourceOutline outline(const std::string &source);

} // namespace shadertoy
