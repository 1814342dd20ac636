// Locals without an initialiser get one, as WebGL starts them at zero: each kind of
// declaration in a function body, and everything that must stay as it is (parameters,
// globals, uniforms, constants, statements that declare nothing). Whole texts compared.
#include "shadertoy/preprocessor.h"
#include "shadertoy/zero_locals.h"

#include <gtest/gtest.h>

namespace {

// zeroLocals needs what preprocess finds, the code that is kept and the macros, so that runs
// first. The result is the source with insertions, not the preprocessed text: directives, comments
// and left-out groups are still in it.
std::string zeroed(const std::string &source, bool arrayConstructors = true) {
  const shadertoy::Preprocessed kept = shadertoy::preprocess(source, {});
  return shadertoy::zeroLocals(source, kept.code, kept.macros, arrayConstructors);
}

// Start of the loop that follows an array's declaration; a case adds the size in parentheses, the
// step and the assignment. As a bare pointer it needs a std::string beside it before + can join it
// to a literal.
const char *const loop = "for (int shadertoyZero = 0; shadertoyZero < ";

TEST(ZeroLocals, DeclarationsWithoutInitialiserStartAtZero) {
  const struct {
    const char *what;
    std::string body;
    // A struct's zero is a constructor call with a zero for each member in order. S has a vec3 and
    // float b[N] with N as 3, so it gets vec3(0) and a float[3] of three zeros; T holds an S, so
    // that whole call is nested in its own.
    std::string expected;
  } cases[] = {
      {"scalars and vectors", "float a; vec3 col; int i; bool b; uvec2 u;",
       "float a = float(0); vec3 col = vec3(0); int i = int(0); bool b = bool(0); uvec2 u = uvec2(0);"},
      {"a matrix", "mat3 m; mat2x4 n;", "mat3 m = mat3(0); mat2x4 n = mat2x4(0);"},
      {"several declarators, some initialised", "vec2 a, b = vec2(1, 2), c;",
       "vec2 a = vec2(0), b = vec2(1, 2), c = vec2(0);"},
      {"an initialiser with commas inside", "float a = max(1.0, f(2.0, 3.0)), b;",
       "float a = max(1.0, f(2.0, 3.0)), b = float(0);"},
      {"a precision qualifier", "highp float h;", "highp float h = float(0);"},
      {"an array", "vec3 p[4]; float q;",
       "vec3 p[4];" + std::string(" ") + loop + "(4); ++shadertoyZero) p[shadertoyZero] = vec3(0); float q = float(0);"},
      {"an array sized by a macro, the size of the type", "float[N] w;",
       "float[N] w; " + std::string(loop) + "(N); ++shadertoyZero) w[shadertoyZero] = float(0);"},
      {"a for header", "for (float t; t < 1.0; t += 0.1) {}", "for (float t = float(0); t < 1.0; t += 0.1) {}"},
      {"nested blocks and a switch",
       "if (x > 0.0) { vec4 c; } else { switch (k) { case 1: float y; break; default: int z; } }",
       "if (x > 0.0) { vec4 c = vec4(0); } else { switch (k) { case 1: float y = float(0); break; "
       "default: int z = int(0); } }"},
      {"a struct of the file's", "S s; T t;", "S s = S(vec3(0), float[3](float(0), float(0), float(0))); T t = T(S(vec3(0), float[3](float(0), float(0), float(0))), int(0));"},
      {"what stays: constants, initialised ones, expressions, statements",
       "const float k = 1.0; float a = 1.0; a = a * 2.0; vec3(a).x; return;",
       "const float k = 1.0; float a = 1.0; a = a * 2.0; vec3(a).x; return;"},
      {"a local struct type is no local", "struct L { float m; }; L l;",
       "struct L { float m; }; L l = L(float(0));"},
      {"comments and a left-out group are not read",
       "// float c;\n#if 0\nfloat d;\n#endif\nfloat e; /* float f; */",
       "// float c;\n#if 0\nfloat d;\n#endif\nfloat e = float(0); /* float f; */"},
  };
  // Supplies N, S, T and the parameters x and k that the bodies use. It stands unchanged in the
  // expected text, so each case also checks that globals, the uniform, struct members and
  // parameters get no initialiser.
  const std::string globals = "#define N 3\nstruct S { vec3 a; float b[N]; };\nstruct T { S s; int n; };\n"
                              "uniform float u;\nfloat g;\nconst float c = 1.0;\n"
                              "void f(in float x, out vec3 y, inout int k) {\n";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zeroed(globals + c.body + "\n}\n"), globals + c.expected + "\n}\n");
  }
}

TEST(ZeroLocals, WhatCannotBeZeroedIsLeftAsItIs) {
  const struct {
    const char *what;
    std::string source;
    // When false, no float[2](...) may be written, so there is no single expression for a struct
    // with an array member. An array in a for header fails for another reason: there is no room
    // for a loop after the declaration.
    bool arrayConstructors;
  } cases[] = {
      {"a struct with an array member without array constructors",
       "struct S { float b[2]; };\nvoid f() { S s; }\n", false},
      {"a struct with a member of unknown type", "struct S { Unknown u; };\nvoid f() { S s; }\n", true},
      {"an array in a for header", "void f() { for (float a[2]; ;) {} }\n", true},
      {"an array of arrays", "void f() { float a[2][3]; }\n", true},
      {"an unsized array", "void f() { float a[]; }\n", true},
      {"a function's declaration and globals", "float f(float x);\nfloat g;\nvec3 h[2];\n", true},
      {"broken code", "void f() { float ; vec3 a b; }\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The source itself is the expected text, so not even a blank may change where no zero can be
    // written.
    EXPECT_EQ(zeroed(c.source, c.arrayConstructors), c.source);
  }
}

} // namespace
