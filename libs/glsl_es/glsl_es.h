// Desktop GLSL brought to GLSL ES 3.00, the language of OpenGL ES 3.0 and WebGL 2: the
// `#version` line, default precisions for every type that has none there, and a refusal with
// the line and the reason for what ES has no form of (double precision, 1D and rectangle
// textures, uniform initialisers, ...). Text only, no OpenGL; every line keeps its number.
#pragma once

#include <string>
#include <vector>

namespace glsl_es {

// Something in the source GLSL ES 3.00 cannot express, at `line` of source string `string`
// as a compiler counts them: from 1, following the source's own `#line` directives.
struct Refusal {
  int line = 0;
  std::string reason;
  int string = 0;
};

struct Translation {
  // The source to compile; meaningful only when nothing was refused.
  std::string text;
  // In the order of the source's lines; empty when the source was brought over.
  std::vector<Refusal> refusals;
  bool ok() const { return refusals.empty(); }
};

// The `#version` line every translated source starts with.
constexpr const char *VERSION_LINE = "#version 300 es";

// Brings `source` over. A desktop `#version` (110 to 460, any profile) becomes VERSION_LINE, a
// source without one gets it; `#version 300 es` is kept, and `#version 100` leaves the source
// as it is (WebGL 2 compiles GLSL ES 1.00 too). After the `#version` and the `#extension`
// lines that follow it, one line declares a high precision for floats, ints and every sampler
// type, and a `#line` directive gives the next line its number in the source, so a compiler's
// positions are the file's. The source's own `#line` directives keep their meaning: desktop
// GLSL before 3.30 numbers the line after `#line n` as n + 1, ES as n, so theirs are moved on
// by one. Refused, each at its line: versions no ES 3.0 context compiles
// (3.10 ES and up), desktop-only extensions (GL_ARB_, GL_NV_, GL_AMD_, GL_ATI_), double
// precision (types and `lf` literals), 1D, rectangle, buffer, multisample and cube-map-array
// textures, clip and cull distances, noperspective, subroutines, fma, layout(binding),
// origin_upper_left and pixel_center_integer, and uniform initialisers.
Translation translate(const std::string &source);

// The console's and the page's text of a refusal of `file`: "<file>:<line>: <reason>".
std::string describe(const Refusal &refusal, const std::string &file);

} // namespace glsl_es
