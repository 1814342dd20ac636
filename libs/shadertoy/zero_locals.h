// Local variables that start at zero, as WebGL gives them (shaders written in a browser rely on
// it): every declaration inside a function body without an initialiser gets one. Scalars,
// vectors, matrices and structs of them get `= T(0)` or the struct's constructor of zeros;
// arrays get a loop after their statement that zeroes each element; several declarators in
// one statement and a `for` header's declaration are handled one by one. Parameters, globals,
// uniforms and constants are never touched. Text only.
#pragma once

#include "shadertoy/preprocessor.h"

#include <string>

namespace shadertoy {

// `source` with its locals initialised. `code` is `source` as preprocess() leaves it (the same
// length, only the code the compiler sees), read to find the declarations; `macros` size
// arrays in structs. The insertions hold no line end, so every line keeps its number.
// `arrayConstructors` says whether this GLSL has them (1.20 and later, GLSL ES 3.00): without,
// a struct holding an array is left as it is.
std::string zeroLocals(const std::string &source, const std::string &code, const Macros &macros,
                       bool arrayConstructors);

} // namespace shadertoy
