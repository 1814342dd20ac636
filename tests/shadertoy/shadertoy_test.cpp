// Shadertoy-style sources as text: which sources are recognised, and what the wrapped source
// holds (the version, Shadertoy's inputs, only the aliases a shader needs, its lines in place).
#include "shadertoy/glsl_tokens.h"
#include "shadertoy/shadertoy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads iResolution and none of the old names, so wrapping it adds no alias; that lets a test
// count the macros in the result. Being a bare pointer, it needs std::string around it before a
// literal can be added with +.
const char *const image = "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                          "  fragColor = vec4(fragCoord / iResolution.xy, 0.0, 1.0);\n"
                          "}\n";

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    out.push_back(line);
  return out;
}

// Plain substring search that knows nothing of tokens, so the searched parts carry their own
// borders: " time" with its blank does not match inside iTime, and the "\n" after an alias keeps
// it from matching a longer line.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// isShadertoy is called without a Tab, so each source is judged as an Image tab. A comment or a
// macro's text that holds mainImage does not define it, a comment or a call that holds main does
// not define main, and a defined main outweighs a defined mainImage.
TEST(Shadertoy, RecognisesADefinedMainImageWithoutMain) {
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

// Below 3.3 the GLSL number does not follow from the context's (3.1 gives 140); from there on it
// is major times 100 plus minor times 10, so 4.1 gives 410. The word core appears from 150, the
// first version with profiles.
TEST(Shadertoy, VersionLinesFollowTheContext) {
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
  // Stops the test before l[0] is read from an empty vector. The later checks use EXPECT, so one
  // missing declaration does not hide the others.
  ASSERT_FALSE(l.empty());
  // GLSL lets nothing but comments and blanks stand before #version, so it has to come ahead of
  // the declarations.
  EXPECT_EQ(l[0], "#version 330 core");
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
  // Nothing the shader does not use is aliased: the one macro is Shadertoy's own.
  EXPECT_TRUE(contains(text, "#define HW_PERFORMANCE 1\n"));
  // The first and the last "#define" are at the same place, so there is exactly one. With none at
  // all both searches would give npos and agree too, which is why the check for HW_PERFORMANCE
  // above belongs with this one.
  EXPECT_EQ(text.find("#define"), text.rfind("#define"));
  // The generated main passes its own colour variable as the out argument and the pixel's position
  // as fragCoord. The picture then takes the rgb of that colour, with 1.0 as alpha whatever the
  // shader wrote there.
  EXPECT_TRUE(contains(text, "mainImage(shadertoyColour, gl_FragCoord.xy);"));
  EXPECT_TRUE(contains(text, "vec4(shadertoyColour.rgb, 1.0)"));
}

TEST(Shadertoy, TheUsersLinesFollowALineDirectiveUnchanged) {
  const std::string source = std::string("// first line\n") + image;
  for (const auto &version : {std::make_pair(3, 3), std::make_pair(2, 1)}) {
    const std::vector<std::string> l = lines(shadertoy::wrap(source, version.first, version.second));
    std::size_t at = 0;
    // rfind from position 0 can match only at the beginning of the line, so this is a starts-with
    // test. The first hit is the directive before the user's text because this source has no
    // extension that moves up with a #line of its own.
    while (at < l.size() && l[at].rfind("#line ", 0) != 0)
      ++at;
    // If no directive is found, at equals l.size() and the reads below would go past the end, so
    // the test has to stop here.
    ASSERT_LT(at, l.size());
    // Desktop GLSL before 3.30 counts from the number plus one.
    EXPECT_EQ(l[at], version.first == 3 ? "#line 1" : "#line 0");
    const std::vector<std::string> user = lines(source);
    // Line i + 1 of the user must be entry at + 1 + i, so nothing may be added, dropped or joined
    // within the user's text. at() throws if the wrapped text is too short instead of reading past
    // its end.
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
  ASSERT_GE(l.size(), 4u);
  // The shader's own version wins over the 3.3 passed to wrap.
  EXPECT_EQ(l[0], "#version 300 es");
  EXPECT_EQ(l[1], "#line 4");
  EXPECT_EQ(l[2], "#extension GL_OES_standard_derivatives : enable");
  // GLSL ES gives fragment shaders no default precision for float, so one is declared. It counts
  // as code and therefore has to follow the extension.
  EXPECT_EQ(l[3], "precision highp float;");
  // In the body both lines are blank, so the ones after them keep their numbers.
  std::size_t at = 0;
  while (l[at] != "#line 1")
    ++at;
  EXPECT_EQ(l[at + 1], "// a shader");
  // npos means that no character other than a blank was found, which holds for an empty line as
  // well as for one filled with blanks.
  EXPECT_EQ(l[at + 2].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(l[at + 3], "float f(float x) { return dFdx(x); }");
  EXPECT_EQ(l[at + 4].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(l[at + 5], "void mainImage(out vec4 fragColor, in vec2 fragCoord) {");
}

TEST(Shadertoy, AliasesOnlyForNamesUsedAndNotDefined) {
  // Uses texture2D but not texture2DLod, so the latter's absence from the result shows that
  // aliases are chosen name by name and not as a set.
  const std::string uses = "void mainImage(out vec4 c, in vec2 p) {\n"
                           "  c = texture2D(iChannel0, p) + textureCube(iChannel1, p.xyx) * iGlobalTime;\n"
                           "}\n";
  const std::string modern = shadertoy::wrap(uses, 3, 3);
  EXPECT_TRUE(contains(modern, "#define texture2D texture\n"));
  EXPECT_TRUE(contains(modern, "#define textureCube texture\n"));
  EXPECT_TRUE(contains(modern, "#define iGlobalTime iTime\n"));
  EXPECT_FALSE(contains(modern, "texture2DLod"));

  // A shader that defines a name itself keeps its own definition.
  const std::string own = shadertoy::wrap("#define texture2D(s, p) texture(s, p * 2.0)\n" + uses, 3, 3);
  // The shader's own macro has a "(" after texture2D where the alias has a blank, so its line,
  // which stays in the text, cannot match here. A second #define of the name with another body
  // would be an error in GLSL.
  EXPECT_FALSE(contains(own, "#define texture2D texture\n"));

  // GLSL 1.20 has texture2D and no texture: the alias goes the other way.
  const std::string legacy =
      shadertoy::wrap("void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p); }", 2, 1);
  EXPECT_TRUE(contains(legacy, "#define texture texture2D\n"));
  // GLSL 1.20 fragment shaders cannot declare outputs with out, so the wrapper writes the built-in
  // gl_FragColor directly.
  EXPECT_FALSE(contains(legacy, "out vec4 shadertoyOutput"));
  EXPECT_TRUE(contains(legacy, "gl_FragColor = vec4(shadertoyColour.rgb, 1.0);"));
}

TEST(Shadertoy, AShaderWritingGlFragColorKeepsThatColour) {
  const std::string text = shadertoy::wrap(
      "void mainImage(out vec4 c, in vec2 p) { gl_FragColor = vec4(0.5); }", 3, 3);
  // The macro turns the shader's writes to gl_FragColor into writes to the wrapper's output.
  EXPECT_TRUE(contains(text, "#define gl_FragColor shadertoyOutput\n"));
  // The colour is already in shadertoyOutput when mainImage returns, so the closing line sets just
  // its alpha. Copying shadertoyColour here would replace it with c, which this shader does not
  // write.
  EXPECT_TRUE(contains(text, "shadertoyOutput = vec4(shadertoyOutput.rgb, 1.0);"));
  EXPECT_FALSE(contains(text, "vec4(shadertoyColour.rgb, 1.0)"));
}

TEST(Shadertoy, AByteOrderMarkAndAMissingLastLineEndAreTakenCareOf) {
  // The three bytes are the UTF-8 byte order mark. The v of void may follow \xBF directly because
  // it is no hex digit; a letter from a to f would be read as part of the escape.
  const std::string text = shadertoy::wrap("\xEF\xBB\xBFvoid mainImage(out vec4 c, in vec2 p) {}", 3, 3);
  EXPECT_FALSE(contains(text, "\xEF\xBB\xBF"));
  // The added line end puts the generated main on a line of its own. Without it, a source whose
  // last line ends in a // comment would swallow the start of main.
  EXPECT_TRUE(contains(text, "#line 1\nvoid mainImage(out vec4 c, in vec2 p) {}\nvoid main() {"));
}

TEST(Shadertoy, AMainThePreprocessorLeavesOutDoesNotCount) {
  // Hides the file's image with a std::string that ends in a line feed, so parts can be joined
  // with + and a directive after it starts a new line.
  const std::string image = "void mainImage(out vec4 c, in vec2 f) { c = vec4(f / iResolution.xy, 0.5, 1.0); }\n";
  const std::string main = "void main() { }\n";
  // What decides is whether main survives the conditions. With A as 2, B is (2 * 3), so B == 6
  // holds, C is undefined and main stays; A << 2 is 8, so A << 2 != 8 fails and main goes. An
  // #elif or #else after a taken branch is left out even if its own condition is true.
  const struct {
    const char *what;
    std::string source;
    bool shadertoy;
  } cases[] = {
      {"#if 0", image + "#if 0\n" + main + "#endif\n", true},
      {"#ifdef of a tool's macro", image + "#ifdef SOME_TOOL\n" + main + "#endif\n", true},
      {"#ifdef of the file's macro", "#define SOME_TOOL\n" + image + "#ifdef SOME_TOOL\n" + main + "#endif\n", false},
      {"#ifndef of our HW_PERFORMANCE", image + "#ifndef HW_PERFORMANCE\n" + main + "#endif\n", true},
      {"#if over macros of macros",
       "#define A 2\n#define B (A * 3)\n" + image + "#if B == 6 && !defined(C)\n" + main + "#endif\n", false},
      {"#if over macros, false", "#define A 2\n" + image + "#if A << 2 != 8 || defined C\n" + main + "#endif\n", true},
      {"#elif taken", image + "#if 0\n#elif 1\n" + main + "#endif\n", false},
      {"#elif after a taken branch", image + "#if 1\n#elif 1\n" + main + "#else\n" + main + "#endif\n", true},
      {"#else of a taken #if", image + "#if 1\n#else\n" + main + "#endif\n", true},
      {"#else of a false #if", image + "#if 2 > 3\n#else\n" + main + "#endif\n", false},
      {"nested in a left-out group", image + "#if 0\n#if 1\n" + main + "#endif\n#endif\n", true},
      {"#undef", "#define T\n#undef T\n" + image + "#ifdef T\n" + main + "#endif\n", true},
      {"a function-like macro is 0", "#define F(x) 1\n" + image + "#if F(2)\n" + main + "#endif\n", true},
      {"a directive in a comment is none", image + "/*\n#if 0\n*/\n" + main + "// #endif\n", false},
      {"__VERSION__ of the context", image + "#if __VERSION__ >= 330\n" + main + "#endif\n", false},
      {"GL_ES is not defined on the desktop", image + "#ifdef GL_ES\n" + main + "#endif\n", true},
      {"mainImage left out", "#if 0\n" + image + "#endif\n" + main, false},
      {"a condition that is no expression counts as false", image + "#if 1 +\n" + main + "#endif\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // With no #version in the source the default one applies, and the __VERSION__ case needs that
    // to be 330 or more. HW_PERFORMANCE counts as defined although the source lacks it, because
    // the wrapped text will define it.
    EXPECT_EQ(shadertoy::isShadertoy(c.source), c.shadertoy);
  }
  // GLSL ES defines GL_ES.
  EXPECT_FALSE(shadertoy::isShadertoy("#version 300 es\n" + image + "#ifdef GL_ES\n" + main + "#endif\n"));
}

TEST(Shadertoy, APlainFileThatLooksLikeShadertoyCodeIsToldWhy) {
  const struct {
    const char *source;
    // Empty if the file is recognised or uses none of Shadertoy's names, as with a uniform called
    // time. The second case defines main too, yet the left-out mainImage is the reason given. In
    // the fourth, iGlobalTime is found in the text of the macro T.
    const char *reason;
  } cases[] = {
      {"void mainImage(out vec4 c, in vec2 p) {}\nvoid main() {}\n", "it defines main as well as mainImage"},
      {"#if 0\nvoid mainImage(out vec4 c, in vec2 p) {}\n#endif\nvoid main() {}\n",
       "its mainImage is left out by the preprocessor"},
      {"out vec4 c;\nvoid main() { c = vec4(iTime); }\n", "it uses iTime but defines no mainImage"},
      {"#define T iGlobalTime\nout vec4 c;\nvoid main() { c = vec4(T); }\n",
       "it uses iGlobalTime but defines no mainImage"},
      {"out vec4 c;\nuniform float time;\nvoid main() { c = vec4(time); }\n", ""},
      {"void mainImage(out vec4 c, in vec2 p) {}\n", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(shadertoy::plainReason(c.source), c.reason) << c.source;
}

TEST(Shadertoy, CompatibilityNamesAreFoundThroughMacros) {
  // mainImage itself holds none of the old names; they stand in the macros' texts. A search of the
  // code outside directives would miss them, and the expanded shader would then use an undeclared
  // iGlobalTime.
  const std::string text = shadertoy::wrap("#define t iGlobalTime\n#define T(p) texture2D(iChannel0, p)\n"
                                           "#define OUT gl_FragColor\n"
                                           "void mainImage(out vec4 c, in vec2 p) { OUT = T(p) * t; }\n",
                                           3, 3);
  EXPECT_TRUE(contains(text, "#define iGlobalTime iTime\n"));
  EXPECT_TRUE(contains(text, "#define texture2D texture\n"));
  EXPECT_TRUE(contains(text, "#define gl_FragColor shadertoyOutput\n"));
  // OUT expands to gl_FragColor, so the closing line is the one for a shader that writes
  // gl_FragColor by name.
  EXPECT_TRUE(contains(text, "shadertoyOutput = vec4(shadertoyOutput.rgb, 1.0);"));
}

TEST(Shadertoy, HwPerformanceIsDefinedUnlessTheShaderDefinesIt) {
  // The leading line end in the searched text shows that the directive starts a line, as the
  // preprocessor requires.
  EXPECT_TRUE(contains(shadertoy::wrap(image, 3, 3), "\n#define HW_PERFORMANCE 1\n"));
  // The shader's value 0 has to stand alone: a second definition as 1 would conflict with it.
  const std::string own = shadertoy::wrap("#define HW_PERFORMANCE 0\n" + std::string(image), 3, 3);
  EXPECT_FALSE(contains(own, "#define HW_PERFORMANCE 1"));
}

TEST(Shadertoy, OnlyThePictureForcesAlphaToOne) {
  shadertoy::Tab buffer;
  buffer.picture = false;
  // With picture false the colour is copied whole, alpha included, since a buffer's alpha can be
  // data that another pass reads.
  const std::string text = shadertoy::wrap(image, buffer);
  EXPECT_TRUE(contains(text, "  shadertoyOutput = shadertoyColour;\n"));
  EXPECT_FALSE(contains(text, "vec4(shadertoyColour.rgb"));
  const std::string fragColor =
      shadertoy::wrap("void mainImage(out vec4 c, in vec2 p) { gl_FragColor = vec4(0.5); }", buffer);
  // The closing brace follows the call at once: the shader has already written shadertoyOutput,
  // and a buffer's alpha is left alone, so no closing line is needed.
  EXPECT_TRUE(contains(fragColor, "  mainImage(shadertoyColour, gl_FragCoord.xy);\n}\n"));
}

TEST(Shadertoy, CommonCodeComesFirstAsASourceStringOfItsOwn) {
  shadertoy::Tab tab;
  tab.common = "#define SCALE 2.0\nstruct Hit { float d; };\nfloat twice(float x) { float y; return x * SCALE + y; }";
  const std::string file = "void mainImage(out vec4 c, in vec2 p) {\n  Hit h;\n  c = vec4(twice(h.d));\n}\n";
  const std::string text = shadertoy::wrap(file, tab);
  // Common's lines from 1 in string 1, the file's from 1 in string 0; Common's locals and the
  // file's locals of Common's struct start at zero; a missing last line end is added.
  EXPECT_TRUE(contains(text, "#line 1 1\n#define SCALE 2.0\nstruct Hit { float d; };\n"
                             "float twice(float x) { float y = float(0); return x * SCALE + y; }\n"
                             "#line 1 0\nvoid mainImage(out vec4 c, in vec2 p) {\n  Hit h = Hit(float(0));\n"))
      << text;
  // Common's macros count for the file's conditions, and its uses for the aliases.
  tab.common = "#define OTHER_TOOL\nfloat t() { return iGlobalTime; }\n";
  // Common defines OTHER_TOOL, so the #ifndef drops main and mainImage alone remains. Read without
  // Common, this file would define both and be refused.
  EXPECT_TRUE(shadertoy::isShadertoy("void mainImage(out vec4 c, in vec2 p) {}\n"
                                     "#ifndef OTHER_TOOL\nvoid main() {}\n#endif\n", tab));
  // image does not use iGlobalTime, so this alias can come from Common's use alone.
  EXPECT_TRUE(contains(shadertoy::wrap(image, tab), "#define iGlobalTime iTime\n"));
  // Without Common the line directives name no string.
  EXPECT_FALSE(contains(shadertoy::wrap(image, 3, 3), "#line 1 0"));
}

TEST(Shadertoy, ACubemapTabIsRecognisedByMainCubemapAndDrawsAFace) {
  const std::string cube =
      "void mainCubemap(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd, 0.5); }\n";
  shadertoy::Tab tab;
  tab.cubemap = true;
  tab.picture = false;
  EXPECT_TRUE(shadertoy::isShadertoy(cube, tab));
  EXPECT_FALSE(shadertoy::isShadertoy(image, tab)) << "a Cubemap tab has no mainImage";
  EXPECT_FALSE(shadertoy::isShadertoy(cube)) << "an Image tab has no mainCubemap";
  const std::string text = shadertoy::wrap(cube, tab);
  // The face is an int uniform, so it is chosen when drawing and not written into the source.
  EXPECT_TRUE(contains(text, "uniform int shadertoyCubeFace;\n"));
  // The arguments fill c, f, ro and rd in that order: the ray starts at the origin, and its
  // direction is scaled to length 1 before the shader gets it.
  EXPECT_TRUE(contains(text, "mainCubemap(shadertoyColour, gl_FragCoord.xy, vec3(0.0), normalize(shadertoyRay));"));
  // picture is false, so the 0.5 that the shader writes as alpha is kept.
  EXPECT_TRUE(contains(text, "  shadertoyOutput = shadertoyColour;\n"));
  // Channels are declared with their types.
  tab.channels = {shadertoy::ChannelType::CUBE, shadertoy::ChannelType::VOLUME,
                  shadertoy::ChannelType::TEXTURE_2D, shadertoy::ChannelType::CUBE};
  // The position in channels is the channel's number: entry 1 is VOLUME, so iChannel1 becomes a
  // sampler3D.
  const std::string typed = shadertoy::wrap(cube, tab);
  for (const char *declaration : {"uniform samplerCube iChannel0;", "uniform sampler3D iChannel1;",
                                  "uniform sampler2D iChannel2;", "uniform samplerCube iChannel3;"})
    EXPECT_TRUE(contains(typed, declaration)) << declaration;
}

TEST(GlslOutline, DirectivesCarryTheirLinesAcrossCommentsAndContinuations) {
  const shadertoy::SourceOutline o = shadertoy::outline("/* two\nlines */\n"
                                                        "#define A(x) \\\n  (x)\n"
                                                        "  # version 330 core // why\n"
                                                        "float b = 1.5e-3; int A = 0x1F;\n");
  ASSERT_EQ(o.directives.size(), 2u);
  EXPECT_EQ(o.directives[0].line, 3);
  EXPECT_EQ(o.directives[0].name, "define");
  EXPECT_EQ(o.directives[1].line, 5);
  EXPECT_EQ(o.directives[1].name, "version");
  // The words begin after the directive's name and leave out the comment. Blanks before and after
  // the # do not keep the name from being found.
  EXPECT_EQ(o.directives[1].words, (std::vector<std::string>{"330", "core"}));
  EXPECT_EQ(o.macros, (std::set<std::string>{"A"}));
  // These come from the code outside directives: A is here because of int A, while the macro's
  // parameter x is not. The e of 1.5e-3 and the x of 0x1F belong to numbers and make no
  // identifiers.
  EXPECT_EQ(o.identifiers, (std::set<std::string>{"float", "b", "int", "A"}));
}

} // namespace
