// Desktop GLSL brought to GLSL ES 3.00: the version line, the precisions before the first code,
// every source line at its own number after the `#line` directives, and each construct ES has
// no form of refused at its line.
#include "glsl_es/glsl_es.h"

#include "shadertoy/shadertoy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The output read as an ES compiler numbers it: each line with the number `#line` gives it
// (`#line N` makes the next line N), the directives and our precision line left out.
struct NumberedLine {
  int number;
  std::string text;
  int string;
};
std::vector<NumberedLine> numberedAsCompiled(const std::string &text) {
  std::vector<NumberedLine> out;
  int number = 1, string = 0;
  for (const std::string &line : linesOf(text)) {
    if (line.rfind("#line ", 0) == 0) {
      std::istringstream words(line.substr(6));
      words >> number;
      words >> string; // a directive without a string number keeps the current one
      continue;
    }
    if (line.rfind("precision highp float;", 0) != 0 && line != glsl_es::VERSION_LINE)
      out.push_back({number, line, string});
    ++number;
  }
  return out;
}

TEST(GlslEs, EveryLineKeepsItsNumberAndTheHeaderComesBeforeTheCode) {
  const std::vector<std::string> sources = {
      // The examples' form.
      "#version 330 core\n// a comment\nuniform float time;\nout vec4 colour;\n"
      "void main() { colour = vec4(time); }\n",
      // No version line, no line end at the end.
      "uniform float time;\nout vec4 c;\nvoid main() { c = vec4(time); }",
      // Extensions after the version, a comment between them and the code.
      "#version 330\n#extension GL_OES_standard_derivatives : enable\n\n/* two\nlines */\n"
      "out vec4 c;\nvoid main() { c = vec4(1.0); }\n",
      // Already ES, with its own precision.
      "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(0.5); }\n",
      // An extension and no version.
      "#extension GL_EXT_shader_texture_lod : enable\nout vec4 c;\nvoid main() { c = vec4(0); }\n",
      // The version after a comment line, as in wrapped sources.
      "// header\n#version 150 compatibility\nout vec4 c;\nvoid main() { c = vec4(0); }\n",
  };
  for (const std::string &source : sources) {
    SCOPED_TRACE(source);
    const glsl_es::Translation t = glsl_es::translate(source);
    ASSERT_TRUE(t.ok()) << t.refusals.front().reason;
    const std::vector<std::string> lines = linesOf(t.text);
    ASSERT_FALSE(lines.empty());
    // The version first, then (after extensions and comments only) the precisions.
    std::size_t first = 0;
    while (first < lines.size() && lines[first].rfind("//", 0) == 0)
      ++first;
    ASSERT_LT(first, lines.size());
    EXPECT_EQ(lines[first], glsl_es::VERSION_LINE);
    std::size_t precision = 0;
    while (precision < lines.size() && lines[precision].rfind("precision highp float;", 0) != 0)
      ++precision;
    ASSERT_LT(precision, lines.size()) << t.text;
    for (std::size_t n = 0; n < precision; ++n)
      EXPECT_TRUE(lines[n].empty() || lines[n][0] == '#' || lines[n].rfind("//", 0) == 0 ||
                  lines[n].rfind("/*", 0) == 0 || lines[n] == "lines */")
          << "code before the precisions: " << lines[n];
    for (const char *type : {"int", "sampler2D", "sampler3D", "sampler2DArray", "isampler2D",
                             "usampler3D", "samplerCubeShadow"})
      EXPECT_NE(lines[precision].find(std::string("precision highp ") + type + ";"),
                std::string::npos)
          << type;
    // Every source line (but the version, which changed) at its own number.
    const std::vector<std::string> original = linesOf(source);
    const std::vector<NumberedLine> compiled = numberedAsCompiled(t.text);
    std::size_t matched = 0;
    for (const NumberedLine &line : compiled) {
      ASSERT_GE(line.number, 1);
      ASSERT_LE(std::size_t(line.number), original.size()) << line.text;
      EXPECT_EQ(line.text, original[line.number - 1]) << "at line " << line.number;
      ++matched;
    }
    const bool hadVersion = source.find("#version") != std::string::npos;
    EXPECT_EQ(matched, original.size() - (hadVersion ? 1 : 0));
  }
}

TEST(GlslEs, GlslEs100IsLeftAsItIs) {
  const std::string source = "#version 100\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  const glsl_es::Translation t = glsl_es::translate(source);
  EXPECT_TRUE(t.ok());
  EXPECT_EQ(t.text, source);
}

struct RefusalCase {
  const char *source;
  int line;          // 0: nothing refused
  const char *words; // in the reason
};

TEST(GlslEs, WhatEsHasNoFormOfIsRefusedAtItsLine) {
  const std::vector<RefusalCase> cases = {
      {"#version 330\ndouble x;\n", 2, "double precision"},
      {"#version 400\nuniform dvec3 v;\n", 2, "double precision"},
      {"#version 330\nfloat x = 1.0lf;\n", 2, "lf"},
      {"#version 330\nfloat x = 1.0LF;\n", 2, "lf"},
      {"#version 330\nuniform sampler1D s;\n", 2, "1D textures"},
      {"#version 330\n\nuniform sampler2DRect s;\n", 3, "rectangle textures"},
      {"#version 330\nuniform samplerBuffer b;\n", 2, "buffer textures"},
      {"#version 330\nuniform sampler2DMS m;\n", 2, "multisampled"},
      {"#version 400\nuniform samplerCubeArray m;\n", 2, "cube map arrays"},
      {"#version 330\nnoperspective in vec2 uv;\n", 2, "noperspective"},
      {"#version 400\nsubroutine vec4 f();\n", 2, "subroutines"},
      {"#version 400\nvoid main() {\n  float x = fma(a, b, c);\n}\n", 3, "fma"},
      {"#version 420\nlayout(binding = 2) uniform sampler2D s;\n", 2, "layout(binding)"},
      {"#version 330\nlayout(origin_upper_left) in vec4 gl_FragCoord;\n", 2, "origin_upper_left"},
      {"#version 330\nlayout(pixel_center_integer) in vec4 gl_FragCoord;\n", 2,
       "pixel_center_integer"},
      {"#version 330\nlayout(location = 0, index = 1) out vec4 c;\n", 2, "dual-source"},
      {"#version 330\nuniform float speed = 2.0;\n", 2, "uniform initialisers"},
      {"#version 330\nuniform vec2 v[2] =\n  vec2[2](vec2(0), vec2(1));\n", 2,
       "uniform initialisers"},
      {"#version 330\n#extension GL_ARB_gpu_shader_fp64 : enable\n", 2, "GL_ARB_gpu_shader_fp64"},
      {"#version 330\nvoid main() { gl_ClipDistance[0] = 1.0; }\n", 2, "clip and cull"},
      {"#version 310 es\nvoid main() {}\n", 1, "newer OpenGL ES"},
      {"#version 999\nvoid main() {}\n", 1, "no GLSL version"},
      // A continued line counts.
      {"#version 330\n#define A \\\n  1\ndouble x;\n", 4, "double precision"},
      // Not refused: in comments, part of a longer name, a comparison after a uniform, a block,
      // an allowed layout, hex digits that look like a suffix.
      {"#version 330\n// double x; uniform float a = 1.0;\n/* sampler1D\n*/ out vec4 c;\n", 0, ""},
      {"#version 330\nfloat doubled = 2.0; float fmat = 1.0;\n", 0, ""},
      {"#version 330\nuniform float a;\nbool b = a == 1.0;\n", 0, ""},
      {"#version 330\nuniform Block { float a; };\nfloat b = 1.0;\n", 0, ""},
      {"#version 330\nlayout(location = 0) out vec4 c;\nuint h = 0xABCDEFu;\n", 0, ""},
      {"#version 330\n#extension GL_OES_standard_derivatives : enable\n", 0, ""},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.source);
    const glsl_es::Translation t = glsl_es::translate(c.source);
    if (c.line == 0) {
      EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.refusals.front().reason);
      continue;
    }
    ASSERT_EQ(t.refusals.size(), 1u);
    EXPECT_EQ(t.refusals[0].line, c.line);
    EXPECT_NE(t.refusals[0].reason.find(c.words), std::string::npos) << t.refusals[0].reason;
  }
}

TEST(GlslEs, EveryRefusalIsListedInLineOrderAndDescribedWithTheFile) {
  const glsl_es::Translation t = glsl_es::translate(
      "#version 330\n#extension GL_NV_shadow_samplers_cube : enable\nuniform float a = 1.0;\n"
      "double d;\nuniform sampler1D s;\n");
  ASSERT_EQ(t.refusals.size(), 4u);
  for (std::size_t i = 0; i < t.refusals.size(); ++i)
    EXPECT_EQ(t.refusals[i].line, int(i) + 2);
  EXPECT_EQ(glsl_es::describe(t.refusals[2], "shaders/f.glsl"),
            "shaders/f.glsl:4: double: double precision is not in GLSL ES 3.00; use float");
}

TEST(GlslEs, TheSourcesOwnLineDirectivesKeepTheirMeaning) {
  // Desktop 3.30 numbers the line after `#line n` as n, as ES does; 1.50 as n + 1.
  const std::string modern = "#version 330\n#line 40 2\nuniform float a;\ndouble d;\n";
  const std::string older = "#version 150\n#line 40 2\nuniform float a;\ndouble d;\n";
  for (const auto &[source, line] : {std::make_pair(modern, 41), std::make_pair(older, 42)}) {
    SCOPED_TRACE(source);
    const glsl_es::Translation refused = glsl_es::translate(source);
    ASSERT_EQ(refused.refusals.size(), 1u);
    EXPECT_EQ(refused.refusals[0].line, line);
    EXPECT_EQ(refused.refusals[0].string, 2);
    // Brought over (the double gone), `uniform float a;` is where the desktop compiler had it.
    std::string fine = source;
    fine.replace(fine.find("double d;"), 9, "float d;");
    const glsl_es::Translation t = glsl_es::translate(fine);
    ASSERT_TRUE(t.ok());
    bool seen = false;
    for (const NumberedLine &l : numberedAsCompiled(t.text))
      if (l.text == "uniform float a;") {
        seen = true;
        EXPECT_EQ(l.number, line - 1);
        EXPECT_EQ(l.string, 2);
      }
    EXPECT_TRUE(seen) << t.text;
  }
}

TEST(GlslEs, AWrappedShadertoyFileIsRefusedAtItsOwnLineAndItsCommonCodeAtCommons) {
  shadertoy::Tab tab;
  tab.common = "// shared\ndouble shared;\n";
  const std::string file =
      "// a picture\nvoid mainImage(out vec4 c, in vec2 p) {\n  double d = 1.0;\n"
      "  c = vec4(0);\n}\n";
  const glsl_es::Translation t = glsl_es::translate(shadertoy::wrap(file, tab));
  ASSERT_EQ(t.refusals.size(), 2u);
  EXPECT_EQ(t.refusals[0].string, 0);
  EXPECT_EQ(t.refusals[0].line, 3);
  EXPECT_EQ(t.refusals[1].string, 1);
  EXPECT_EQ(t.refusals[1].line, 2);
  // Without the doubles it comes over, the file's lines at their own numbers.
  tab.common = "// shared\nfloat shared;\n";
  std::string fine = file;
  fine.replace(fine.find("double"), 6, "float");
  const glsl_es::Translation ok = glsl_es::translate(shadertoy::wrap(fine, tab));
  ASSERT_TRUE(ok.ok());
  int seen = 0;
  for (const NumberedLine &l : numberedAsCompiled(ok.text)) {
    if (l.text == "  float d = 1.0;" && ++seen) {
      EXPECT_EQ(std::make_pair(l.number, l.string), std::make_pair(3, 0));
    }
    if (l.text == "float shared;" && ++seen) {
      EXPECT_EQ(std::make_pair(l.number, l.string), std::make_pair(2, 1));
    }
  }
  EXPECT_EQ(seen, 2) << ok.text;
}

} // namespace
