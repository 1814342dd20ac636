// Wrapping a Shadertoy-style fragment source; see shadertoy.h. The user's text keeps its own
// lines: directives that must move to the top are blanked in place, never removed, and a
// `#line` directive in front of it restarts the compiler's count at the file's first line.
#include "shadertoy/shadertoy.h"

#include "shadertoy/glsl_tokens.h"

#include <cstdlib>
#include <iterator>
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
                           "uniform sampler2D iChannel0;\n"
                           "uniform sampler2D iChannel1;\n"
                           "uniform sampler2D iChannel2;\n"
                           "uniform sampler2D iChannel3;\n"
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

} // namespace

bool isShadertoy(const std::string &source) {
  const SourceOutline o = outline(source);
  return o.definedFunctions.count("mainImage") != 0 && o.definedFunctions.count("main") == 0;
}

std::string versionLine(int majorVersion, int minorVersion) {
  const bool core = majorVersion > 3 || (majorVersion == 3 && minorVersion >= 2);
  return "#version " + std::to_string(glslNumber(majorVersion, minorVersion)) + (core ? " core" : "");
}

std::string wrap(const std::string &source, int majorVersion, int minorVersion) {
  std::string body = source;
  // A byte order mark is no GLSL; it is on the first line, so no line moves.
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0)
    body.erase(0, 3);
  const SourceOutline o = outline(body);

  Version version;
  std::vector<const Directive *> extensions;
  for (const Directive &directive : o.directives) {
    if (directive.name == "version" && version.line.empty())
      version = parseVersion(directive);
    else if (directive.name == "extension")
      extensions.push_back(&directive);
  }
  if (version.line.empty()) {
    version.line = versionLine(majorVersion, minorVersion);
    version.number = glslNumber(majorVersion, minorVersion);
  }
  // Desktop GLSL before 3.30 numbers the line after `#line n` as n + 1.
  const int lineShift = !version.es && version.number < 330 ? 1 : 0;
  const bool legacy = version.es ? version.number < 300 : version.number < 130;

  std::string text = version.line + "\n";
  // GLSL wants `#extension` before any declaration; each keeps its line for messages.
  for (const Directive *extension : extensions) {
    text += "#line " + std::to_string(extension->line - lineShift) + "\n" +
            body.substr(extension->begin, extension->end - extension->begin) + "\n";
  }
  for (const Directive &directive : o.directives)
    if (directive.name == "version" || directive.name == "extension")
      blank(body, directive.begin, directive.end);

  if (version.es)
    text += "precision highp float;\nprecision highp int;\n";
  text += inputs;
  const bool writesFragColor = o.identifiers.count("gl_FragColor") != 0;
  const Alias *aliases = legacy ? legacyAliases : modernAliases;
  const std::size_t aliasCount = legacy ? std::size(legacyAliases) : std::size(modernAliases);
  for (std::size_t i = 0; i < aliasCount; ++i) {
    const Alias &alias = aliases[i];
    // Only names the shader uses and does not define itself.
    if (o.identifiers.count(alias.name) != 0 && o.macros.count(alias.name) == 0)
      text += std::string("#define ") + alias.name + " " + alias.meaning + "\n";
  }
  const std::string colour = legacy ? "gl_FragColor" : output;
  if (!legacy)
    text += "out vec4 " + colour + ";\n";

  text += "#line " + std::to_string(1 - lineShift) + "\n" + body;
  if (!body.empty() && body.back() != '\n')
    text += "\n";
  // A shader that writes gl_FragColor itself keeps that colour; `fragColor` is the rest's.
  text += "void main() {\n"
          "  vec4 shadertoyColour = vec4(0.0);\n";
  if (writesFragColor)
    text += "  " + colour + " = vec4(0.0);\n";
  text += "  mainImage(shadertoyColour, gl_FragCoord.xy);\n";
  text += writesFragColor ? "  " + colour + " = vec4(" + colour + ".rgb, 1.0);\n"
                          : "  " + colour + " = vec4(shadertoyColour.rgb, 1.0);\n";
  text += "}\n";
  return text;
}

} // namespace shadertoy
