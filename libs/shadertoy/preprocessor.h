// What of a GLSL source the preprocessor keeps: conditional groups (`#if`, `#ifdef`,
// `#ifndef`, `#elif`, `#else`, `#endif`) evaluated over the `#define`s met on the way and those
// given beforehand, so that code a `#if 0` leaves out does not count when a source is read.
// Text only; the compiler still does the real preprocessing of the text it is given.
#pragma once

#include <map>
#include <string>

namespace shadertoy {

// A macro as `#define` made it: object-like with its replacement, or function-like (its
// replacement is then not expanded here; in a condition it counts as 0).
struct Macro {
  std::string replacement;
  bool functionLike = false;
};
using Macros = std::map<std::string, Macro>;

struct Preprocessed {
  // The source with the same length and line ends, but every comment, every directive line
  // and every group the conditions leave out blanked to spaces: what remains is the code the
  // compiler sees, byte for byte in place (macros not expanded).
  std::string code;
  // The macros defined at the end of the source (the given ones included, unless undefined).
  Macros macros;
};

// Reads `source` with `predefined` macros in force from its start. Never fails: a condition
// that cannot be evaluated (a syntax error, a division by zero) counts as false, and a group
// left open runs to the end.
Preprocessed preprocess(const std::string &source, const Macros &predefined);

// Evaluates the integer expression of an `#if` with `macros` (`defined X`, `defined(X)`,
// object-like macros expanded, other identifiers 0; C's operators and precedence, `?:`
// included). False when it is no expression.
bool evaluate(const std::string &expression, const Macros &macros, long long &value);

} // namespace shadertoy
