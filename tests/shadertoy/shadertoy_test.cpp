// Shadertoy-style sources as text: which sources are recognised, and what the wrapped source
// holds (the version, Shadertoy's inputs, only the aliases a shader needs, its lines in place).
#include "shadertoy/glsl_tokens.h"
#include "shadertoy/shadertoy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds short sources to isShadertoy, versionLine, wrap and outline and examines only the returned
// values, so no OpenGL context is needed. `image` is the plain shader several tests share; it
// reads iResolution and uses no old name, so wrapping it should add no alias. Tests of wrap either
// search the whole text for a piece or split it into lines and count from a #line directive,
// because the length of what stands before the user's code varies.
const char *const image = "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                          "  fragColor = vec4(fragCoord / iResolution.xy, 0.0, 1.0);\n"
                          "}\n";

// Blank lines are kept as empty strings, so an index can stand for a line number. A final line end
// adds no extra entry: "a\n" gives one line.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    out.push_back(line);
  return out;
}

// A plain search with no regard to word limits, so callers put the limits into `part`: " time"
// with its space does not match iTime, and a closing line end makes sure that nothing follows an
// alias.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(Shadertoy, RecognisesADefinedMainImageWithoutMain) {
  // What counts is a mainImage with a body and no main with a body. Declarations, calls, comments
  // and macro texts are no definitions, so each of them appears in a case where taking it for one
  // would turn the answer round.
  const struct {
    const char *what;
    const char *source;
    bool shadertoy;
  } cases[] = {
      {"mainImage", image, true},
      {"odd spacing and golfed names", "void mainImage( out vec4 O, vec2 U )\n{ O = vec4(1); }", true},
      {"the body on the next line after a comment", "void mainImage(out vec4 c, in vec2 p) // x\n{\n}", true},
      {"main as well", "void mainImage(out vec4 c, in vec2 p) {}\nvoid main() { mainImage(c, p); }",
       false},
      {"main only", "out vec4 c;\nvoid main() { c = vec4(1); }", false},
      {"mainImage only declared", "void mainImage(out vec4 c, in vec2 p);\nvoid main() {}", false},
      {"mainImage only in a comment", "// void mainImage(out vec4 c, in vec2 p) {}\n", false},
      {"mainImage in a block comment",
       "/* void mainImage(out vec4 c, in vec2 p) {} */ void main() {}", false},
      {"main only in a comment",
       "void mainImage(out vec4 c, in vec2 p) {}\n/* void main() {} */\n// void main() {}", true},
      {"a call of main is no definition",
       "void mainImage(out vec4 c, in vec2 p) { if (p.x > 0.0) { c = vec4(main(1)); } }", true},
      {"mainImage in a macro only", "#define X void mainImage(out vec4 c, in vec2 p) {}\n", false},
      {"an empty file", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shadertoy::isShadertoy(c.source), c.shadertoy);
  }
}

TEST(Shadertoy, VersionLinesFollowTheContext) {
  // Up to OpenGL 3.2 the GLSL number has to be looked up, 3.2 being 150; from 3.3 on it follows
  // from the context, 4.6 giving 460. The word "core" starts with 150, the first GLSL version with
  // profiles.
  const struct {
    int major, minor;
    const char *line;
  } cases[] = {{2, 0, "#version 110"},      {2, 1, "#version 120"},      {3, 0, "#version 130"},
               {3, 1, "#version 140"},      {3, 2, "#version 150 core"}, {3, 3, "#version 330 core"},
               {4, 1, "#version 410 core"}, {4, 6, "#version 460 core"}};
  for (const auto &c : cases)
    EXPECT_EQ(shadertoy::versionLine(c.major, c.minor), c.line) << c.major << "." << c.minor;
}

TEST(Shadertoy, WrappedSourceDeclaresShadertoysInputsAndNotOurs) {
  const std::string text = shadertoy::wrap(image, 3, 3);
  const std::vector<std::string> l = lines(text);
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0], "#version 330 core");
  // The shader reads only iResolution, yet all of these must be declared, whether used or not.
  for (const char *declaration :
       {"uniform vec3 iResolution;", "uniform float iTime;", "uniform float iTimeDelta;",
        "uniform int iFrame;", "uniform float iFrameRate;", "uniform vec4 iMouse;",
        "uniform vec4 iDate;", "uniform float iSampleRate;", "uniform sampler2D iChannel0;",
        "uniform sampler2D iChannel3;", "uniform vec3 iChannelResolution[4];",
        "uniform float iChannelTime[4];"})
    EXPECT_TRUE(contains(text, declaration)) << declaration;
  // The system's own names stay free for the shader to declare or define.
  for (const char *ours : {" time", " resolution", " spectrum", " frame"})
    EXPECT_FALSE(contains(text, ours)) << ours;
  // Nothing the shader does not use is aliased.
  EXPECT_FALSE(contains(text, "#define"));
  // mainImage gets a variable rather than the real output, so that its alpha can be replaced by 1
  // afterwards.
  EXPECT_TRUE(contains(text, "mainImage(shadertoyColour, gl_FragCoord.xy);"));
  EXPECT_TRUE(contains(text, "vec4(shadertoyColour.rgb, 1.0)"));
}

TEST(Shadertoy, TheUsersLinesFollowALineDirectiveUnchanged) {
  const std::string source = std::string("// first line\n") + image;
  // One version from each side of GLSL 3.30, where the meaning of #line changed.
  for (const auto &version : {std::make_pair(3, 3), std::make_pair(2, 1)}) {
    const std::vector<std::string> l = lines(shadertoy::wrap(source, version.first, version.second));
    std::size_t at = 0;
    // The bound on `at` turns a missing directive into a failed assertion below instead of a read
    // past the end.
    while (at < l.size() && l[at].rfind("#line ", 0) != 0)
      ++at;
    ASSERT_LT(at, l.size());
    // Desktop GLSL before 3.30 counts from the number plus one.
    EXPECT_EQ(l[at], version.first == 3 ? "#line 1" : "#line 0");
    const std::vector<std::string> user = lines(source);
    // `at()` throws when the wrapped text is too short, which GoogleTest reports as a failure.
    for (std::size_t i = 0; i < user.size(); ++i)
      ASSERT_EQ(l.at(at + 1 + i), user[i]) << "line " << i + 1;
  }
}

TEST(Shadertoy, TheShadersOwnVersionAndExtensionsMoveUpKeepingTheirLines) {
  const std::string source = "// a shader\n"
                             "#version 300 es\n"
                             "float f(float x) { return dFdx(x); }\n"
                             "#extension GL_OES_standard_derivatives : enable\n" +
                             std::string(image);
  const std::vector<std::string> l = lines(shadertoy::wrap(source, 3, 3));
  // Guards the four fixed indexes that follow.
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[0], "#version 300 es");
  EXPECT_EQ(l[1], "#line 4");
  EXPECT_EQ(l[2], "#extension GL_OES_standard_derivatives : enable");
  // GLSL ES fragment shaders have no default precision for float, so one must be stated before the
  // user's code.
  EXPECT_EQ(l[3], "precision highp float;");
  // In the body both lines are blank, so the ones after them keep their numbers.
  std::size_t at = 0;
  while (l[at] != "#line 1")
    ++at;
  EXPECT_EQ(l[at + 1], "// a shader");
  // Holds for an empty line and for one filled with spaces; only the number of lines matters.
  EXPECT_EQ(l[at + 2].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(l[at + 3], "float f(float x) { return dFdx(x); }");
  EXPECT_EQ(l[at + 4].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(l[at + 5], "void mainImage(out vec4 fragColor, in vec2 fragCoord) {");
}

TEST(Shadertoy, AliasesOnlyForNamesUsedAndNotDefined) {
  const std::string uses = "void mainImage(out vec4 c, in vec2 p) {\n"
                           "  c = texture2D(iChannel0, p) + textureCube(iChannel1, p.xyx) * iGlobalTime;\n"
                           "}\n";
  const std::string modern = shadertoy::wrap(uses, 3, 3);
  EXPECT_TRUE(contains(modern, "#define texture2D texture\n"));
  EXPECT_TRUE(contains(modern, "#define textureCube texture\n"));
  EXPECT_TRUE(contains(modern, "#define iGlobalTime iTime\n"));
  // The shader never names texture2DLod, so the wrapper must not mention it either.
  EXPECT_FALSE(contains(modern, "texture2DLod"));

  // A shader that defines a name itself keeps its own definition.
  const std::string own = shadertoy::wrap("#define texture2D(s, p) texture(s, p * 2.0)\n" + uses, 3, 3);
  // A second #define of the same name with another text is an error in GLSL, so the alias has to
  // be left out altogether.
  EXPECT_FALSE(contains(own, "#define texture2D texture\n"));

  // GLSL 1.20 has texture2D and no texture: the alias goes the other way.
  const std::string legacy =
      shadertoy::wrap("void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p); }", 2, 1);
  EXPECT_TRUE(contains(legacy, "#define texture texture2D\n"));
  // GLSL 1.20 has no `out` variables in the fragment stage; the colour goes to the built-in
  // gl_FragColor instead.
  EXPECT_FALSE(contains(legacy, "out vec4 shadertoyOutput"));
  EXPECT_TRUE(contains(legacy, "gl_FragColor = vec4(shadertoyColour.rgb, 1.0);"));
}

TEST(Shadertoy, AShaderWritingGlFragColorKeepsThatColour) {
  const std::string text = shadertoy::wrap(
      "void mainImage(out vec4 c, in vec2 p) { gl_FragColor = vec4(0.5); }", 3, 3);
  // The core profile has no gl_FragColor, so the name is pointed at the declared output.
  EXPECT_TRUE(contains(text, "#define gl_FragColor shadertoyOutput\n"));
  EXPECT_TRUE(contains(text, "shadertoyOutput = vec4(shadertoyOutput.rgb, 1.0);"));
  // This shader never sets `c`; copying the mainImage variable to the output would overwrite the
  // colour it did write.
  EXPECT_FALSE(contains(text, "vec4(shadertoyColour.rgb, 1.0)"));
}

TEST(Shadertoy, AByteOrderMarkAndAMissingLastLineEndAreTakenCareOf) {
  // The three bytes are the UTF-8 byte order mark. The hex escape ends at the "v" only because
  // that is no hex digit; text starting with a to f or a digit would be drawn into it.
  const std::string text = shadertoy::wrap("\xEF\xBB\xBFvoid mainImage(out vec4 c, in vec2 p) {}", 3, 3);
  EXPECT_FALSE(contains(text, "\xEF\xBB\xBF"));
  // The added line end matters: without it main would join the user's last line, and vanish if
  // that line ended in a // comment.
  EXPECT_TRUE(contains(text, "#line 1\nvoid mainImage(out vec4 c, in vec2 p) {}\nvoid main() {"));
}

TEST(GlslOutline, DirectivesCarryTheirLinesAcrossCommentsAndContinuations) {
  const shadertoy::SourceOutline o = shadertoy::outline("/* two\nlines */\n"
                                                        "#define A(x) \\\n  (x)\n"
                                                        "  # version 330 core // why\n"
                                                        "float b = 1.5e-3; int A = 0x1F;\n");
  ASSERT_EQ(o.directives.size(), 2u);
  // A continued directive is placed at the line where it starts.
  EXPECT_EQ(o.directives[0].line, 3);
  EXPECT_EQ(o.directives[0].name, "define");
  EXPECT_EQ(o.directives[1].line, 5);
  EXPECT_EQ(o.directives[1].name, "version");
  // The comment after the directive is not among its words, and the space between "#" and the name
  // does no harm.
  EXPECT_EQ(o.directives[1].words, (std::vector<std::string>{"330", "core"}));
  EXPECT_EQ(o.macros, (std::set<std::string>{"A"}));
  // "A" is here because of `int A`, not the macro: `x`, found only in the directive, is missing.
  // The letters in 1.5e-3 and 0x1F belong to numbers and give no identifiers.
  EXPECT_EQ(o.identifiers, (std::set<std::string>{"float", "b", "int", "A"}));
}

} // namespace
