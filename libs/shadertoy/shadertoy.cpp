// Wrapping a Shadertoy-style fragment source; see shadertoy.h. The user's text keeps its own
// lines: directives that must move to the top are blanked in place, never removed, and a
// `#line` directive in front of it restarts the compiler's count at the file's first line.
#include "shadertoy/shadertoy.h"

#include "shadertoy/glsl_tokens.h"
#include "shadertoy/preprocessor.h"
#include "shadertoy/zero_locals.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace shadertoy {

namespace {

// The inputs Shadertoy gives every shader, as real uniforms.
const char *const inputs = "uniform vec3 iResolution;\n"
                           "uniform float iTime;\n"
                           "uniform float iTimeDelta;\n"
                           "uniform int iFrame;\n"
                           "uniform float iFrameRate;\n"
                           "uniform vec4 iMouse;\n"
                           "uniform vec4 iDate;\n"
                           "uniform float iSampleRate;\n"
                           "uniform vec3 iChannelResolution[4];\n"
                           "uniform float iChannelTime[4];\n";

// The colour output of GLSL 1.30 and later; older versions write gl_FragColor.
const char *const output = "shadertoyOutput";

// Names older shaders use, and what they mean in the GLSL being compiled.
struct Alias {
  const char *name;
  const char *meaning;
};
// GLSL 1.30 and later (and GLSL ES 3.00): the sampling functions of GLSL ES 1.00.
const Alias modernAliases[] = {
    {"iGlobalTime", "iTime"},
    {"texture2D", "texture"},
    {"texture2DProj", "textureProj"},
    {"texture2DLod", "textureLod"},
    {"texture2DLodEXT", "textureLod"},
    {"texture2DProjLod", "textureProjLod"},
    {"texture2DProjLodEXT", "textureProjLod"},
    {"texture2DGradEXT", "textureGrad"},
    {"textureCube", "texture"},
    {"textureCubeLod", "textureLod"},
    {"textureCubeLodEXT", "textureLod"},
    {"gl_FragColor", output},
};
// GLSL 1.10, 1.20 and GLSL ES 1.00: the other way round.
const Alias legacyAliases[] = {
    {"iGlobalTime", "iTime"},
    {"texture", "texture2D"},
};

struct Version {
  int number = 0;
  bool es = false;
  std::string line;
};

Version parseVersion(const Directive &directive) {
  Version version;
  version.number = directive.words.empty() ? 0 : std::atoi(directive.words[0].c_str());
  version.es = directive.words.size() > 1 && directive.words[1] == "es";
  version.line = "#version";
  for (const std::string &word : directive.words)
    version.line += " " + word;
  return version;
}

// Replaces the bytes of [begin, end) but its line ends with spaces, so every later line keeps
// its number.
void blank(std::string &text, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end && i < text.size(); ++i)
    if (text[i] != '\n')
      text[i] = ' ';
}

// The GLSL version of an OpenGL version: 2.0 to 3.2 came with GLSL 1.10 to 1.50; from 3.3 on
// the numbers agree.
int glslNumber(int majorVersion, int minorVersion) {
  if (majorVersion == 2)
    return 110 + minorVersion * 10;
  if (majorVersion == 3 && minorVersion < 3)
    return 130 + minorVersion * 10;
  return majorVersion * 100 + minorVersion * 10;
}

// Everything in `text` that names something: the code's identifiers and the words of its
// `#define`s after the macro's name (what a macro uses counts as used), and the macros.
struct Names {
  std::set<std::string> used;
  std::set<std::string> macros;
  std::set<std::string> functions;
};

void addNames(Names &names, const SourceOutline &o) {
  names.used.insert(o.identifiers.begin(), o.identifiers.end());
  names.macros.insert(o.macros.begin(), o.macros.end());
  names.functions.insert(o.definedFunctions.begin(), o.definedFunctions.end());
  for (const Directive &directive : o.directives)
    if (directive.name == "define" && !directive.words.empty())
      names.used.insert(directive.words.begin() + 1, directive.words.end());
}

std::string withoutByteOrderMark(std::string text) {
  // A byte order mark is no GLSL; it is on the first line, so no line moves.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.erase(0, 3);
  return text;
}

// The version the source is compiled with: its own, else the context's.
Version versionOf(const SourceOutline &o, const Tab &tab) {
  for (const Directive &directive : o.directives)
    if (directive.name == "version")
      return parseVersion(directive);
  Version version;
  version.line = versionLine(tab.majorVersion, tab.minorVersion);
  version.number = glslNumber(tab.majorVersion, tab.minorVersion);
  return version;
}

// The macros the compiler has defined before the first line, and ours.
Macros predefined(const Version &version) {
  Macros macros;
  macros["HW_PERFORMANCE"] = {"1", false};
  macros["__VERSION__"] = {std::to_string(version.number), false};
  if (version.es)
    macros["GL_ES"] = {"1", false};
  return macros;
}

// Common's text and the file's as one, with the offset where the file's begins: Common ends
// in a line end of its own, so the file starts on a line.
std::string joined(const std::string &common, const std::string &body, std::size_t &bodyStart) {
  std::string text = common;
  if (!text.empty() && text.back() != '\n')
    text += '\n';
  bodyStart = text.size();
  return text + body;
}

// The Shadertoy inputs a plain file may name.
const char *const inputNames[] = {"iResolution", "iTime",  "iGlobalTime", "iTimeDelta",
                                  "iFrame",      "iFrameRate", "iMouse",  "iDate",
                                  "iSampleRate", "iChannel0",  "iChannel1", "iChannel2",
                                  "iChannel3",   "iChannelResolution", "iChannelTime"};

} // namespace

bool isShadertoy(const std::string &source, const Tab &tab) {
  const std::string body = withoutByteOrderMark(source);
  const Version version = versionOf(outline(body), tab);
  std::size_t bodyStart = 0;
  const Preprocessed kept =
      preprocess(joined(withoutByteOrderMark(tab.common), body, bodyStart), predefined(version));
  const SourceOutline o = outline(kept.code);
  const char *entry = tab.sound ? "mainSound" : tab.cubemap ? "mainCubemap" : "mainImage";
  return o.definedFunctions.count(entry) != 0 && o.definedFunctions.count("main") == 0;
}

namespace {

// Whether the code's mainSound takes the sample's number first (`int samp, float time`)
// rather than the time alone: the first type in its parameter list.
bool soundTakesSample(const std::string &code) {
  std::size_t at = 0;
  while ((at = code.find("mainSound", at)) != std::string::npos) {
    at += 9;
    std::size_t open = code.find_first_not_of(" \t\r\n", at);
    if (open == std::string::npos || code[open] != '(')
      continue;
    // The words up to the first type: qualifiers come before it.
    std::size_t word = open + 1;
    for (;;) {
      word = code.find_first_not_of(" \t\r\n", word);
      if (word == std::string::npos)
        return false;
      std::size_t end = word;
      while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_'))
        ++end;
      const std::string name = code.substr(word, end - word);
      if (name == "in" || name == "const" || name == "highp" || name == "mediump" || name == "lowp") {
        word = end;
        continue;
      }
      return name == "int";
    }
  }
  return false;
}

} // namespace

std::string plainReason(const std::string &source, const Tab &tab) {
  if (isShadertoy(source, tab))
    return "";
  const std::string body = withoutByteOrderMark(source);
  Names names;
  addNames(names, outline(body));
  if (names.functions.count("mainImage") != 0) {
    std::size_t bodyStart = 0;
    const Preprocessed kept = preprocess(joined(withoutByteOrderMark(tab.common), body, bodyStart),
                                         predefined(versionOf(outline(body), tab)));
    return outline(kept.code).definedFunctions.count("mainImage") != 0
               ? "it defines main as well as mainImage"
               : "its mainImage is left out by the preprocessor";
  }
  for (const char *name : inputNames)
    if (names.used.count(name) != 0)
      return std::string("it uses ") + name + " but defines no mainImage";
  return "";
}

std::string versionLine(int majorVersion, int minorVersion) {
  const bool core = majorVersion > 3 || (majorVersion == 3 && minorVersion >= 2);
  return "#version " + std::to_string(glslNumber(majorVersion, minorVersion)) + (core ? " core" : "");
}

std::string wrap(const std::string &source, const Tab &tab) {
  std::string body = withoutByteOrderMark(source);
  std::string common = withoutByteOrderMark(tab.common);
  const SourceOutline o = outline(body);
  const SourceOutline commonOutline = outline(common);

  const Version version = versionOf(o, tab);
  // Desktop GLSL before 3.30 numbers the line after `#line n` as n + 1.
  const int lineShift = !version.es && version.number < 330 ? 1 : 0;
  const bool legacy = version.es ? version.number < 300 : version.number < 130;
  // Source string numbers: Common's code is 1, the file's 0, as the file is the one named.
  const bool hasCommon = !common.empty();
  const auto lineDirective = [&](int line, int string) {
    return "#line " + std::to_string(line - lineShift) +
           (hasCommon ? " " + std::to_string(string) : std::string()) + "\n";
  };

  std::string text = version.line + "\n";
  // GLSL wants `#extension` before any declaration; each keeps its line for messages.
  for (const auto &part : {std::make_pair(&commonOutline, &common), std::make_pair(&o, &body)}) {
    const int string = part.second == &common ? 1 : 0;
    for (const Directive &directive : part.first->directives)
      if (directive.name == "extension")
        text += lineDirective(directive.line, string) +
                part.second->substr(directive.begin, directive.end - directive.begin) + "\n";
    for (const Directive &directive : part.first->directives)
      if (directive.name == "version" || directive.name == "extension")
        blank(*part.second, directive.begin, directive.end);
  }

  // Locals start at zero, in Common's functions and the file's alike (a struct of Common's
  // is known in the file).
  std::size_t bodyStart = 0;
  const std::string both = joined(common, body, bodyStart);
  const Preprocessed kept = preprocess(both, predefined(version));
  const bool arrayConstructors = version.es ? version.number >= 300 : version.number >= 120;
  const std::string zeroed = zeroLocals(both, kept.code, kept.macros, arrayConstructors);
  // No line end was added: the file's part starts after as many as Common's part holds.
  const std::size_t commonLines = std::size_t(std::count(both.begin(), both.begin() + long(bodyStart), '\n'));
  std::size_t split = 0;
  for (std::size_t seen = 0; seen < commonLines; ++split)
    if (zeroed[split] == '\n')
      ++seen;
  common = zeroed.substr(0, split);
  body = zeroed.substr(split);

  Names names;
  addNames(names, o);
  addNames(names, commonOutline);

  if (version.es)
    text += "precision highp float;\nprecision highp int;\n";
  text += inputs;
  for (std::size_t channel = 0; channel < tab.channels.size(); ++channel) {
    const ChannelType type = tab.channels[channel];
    text += std::string("uniform ") +
            (type == ChannelType::CUBE ? "samplerCube" : type == ChannelType::VOLUME ? "sampler3D" : "sampler2D") +
            " iChannel" + std::to_string(channel) + ";\n";
  }
  if (tab.cubemap)
    text += "uniform int shadertoyCubeFace;\n";
  if (tab.sound)
    text += "uniform int shadertoySoundStart;\n";
  if (names.macros.count("HW_PERFORMANCE") == 0)
    text += "#define HW_PERFORMANCE 1\n";
  const bool writesFragColor = names.used.count("gl_FragColor") != 0;
  const Alias *aliases = legacy ? legacyAliases : modernAliases;
  const std::size_t aliasCount = legacy ? std::size(legacyAliases) : std::size(modernAliases);
  for (std::size_t i = 0; i < aliasCount; ++i) {
    const Alias &alias = aliases[i];
    // Only names the shader uses and does not define itself.
    if (names.used.count(alias.name) != 0 && names.macros.count(alias.name) == 0)
      text += std::string("#define ") + alias.name + " " + alias.meaning + "\n";
  }
  const std::string colour = legacy ? "gl_FragColor" : output;
  if (!legacy)
    text += "out vec4 " + colour + ";\n";

  if (hasCommon)
    text += lineDirective(1, 1) + common;
  text += lineDirective(1, 0) + body;
  if (!body.empty() && body.back() != '\n')
    text += "\n";
  // A shader that writes gl_FragColor itself keeps that colour; `fragColor` is the rest's.
  text += "void main() {\n"
          "  vec4 shadertoyColour = vec4(0.0);\n";
  if (writesFragColor)
    text += "  " + colour + " = vec4(0.0);\n";
  if (tab.sound) {
    // The pixel's sample: blocks of SOUND_SIDE x SOUND_SIDE, rows of SOUND_SIDE.
    text += "  int shadertoySample = shadertoySoundStart + int(gl_FragCoord.x) + int(gl_FragCoord.y) * " +
            std::to_string(SOUND_SIDE) + ";\n"
            "  shadertoyColour = vec4(mainSound(" +
            std::string(soundTakesSample(kept.code) ? "shadertoySample, " : "") +
            "float(shadertoySample) / iSampleRate), 0.0, 1.0);\n";
  } else if (tab.cubemap) {
    // The ray of each pixel of face shadertoyCubeFace: the inverse of a cube map lookup, so
    // a lookup in that direction finds this pixel.
    text += "  vec2 shadertoyFace = gl_FragCoord.xy / iResolution.xy * 2.0 - 1.0;\n"
            "  vec3 shadertoyRay = shadertoyCubeFace == 0 ? vec3(1.0, -shadertoyFace.y, -shadertoyFace.x)\n"
            "      : shadertoyCubeFace == 1 ? vec3(-1.0, -shadertoyFace.y, shadertoyFace.x)\n"
            "      : shadertoyCubeFace == 2 ? vec3(shadertoyFace.x, 1.0, shadertoyFace.y)\n"
            "      : shadertoyCubeFace == 3 ? vec3(shadertoyFace.x, -1.0, -shadertoyFace.y)\n"
            "      : shadertoyCubeFace == 4 ? vec3(shadertoyFace.x, -shadertoyFace.y, 1.0)\n"
            "      : vec3(-shadertoyFace.x, -shadertoyFace.y, -1.0);\n"
            "  mainCubemap(shadertoyColour, gl_FragCoord.xy, vec3(0.0), normalize(shadertoyRay));\n";
  } else {
    text += "  mainImage(shadertoyColour, gl_FragCoord.xy);\n";
  }
  const std::string written = writesFragColor ? colour : "shadertoyColour";
  if (tab.picture && !tab.cubemap && !tab.sound)
    text += "  " + colour + " = vec4(" + written + ".rgb, 1.0);\n";
  else if (!writesFragColor)
    text += "  " + colour + " = " + written + ";\n";
  text += "}\n";
  return text;
}

} // namespace shadertoy
