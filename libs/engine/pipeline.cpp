// Building a pipeline from shader sources; see pipeline.h. Objects a build makes and does
// not keep (stage objects, a program that did not link) are deleted here, so repeated
// rebuilds keep the driver's memory flat.
#include "engine/pipeline.h"

#include "engine/reporter.h"

#include "build_log/build_log.h"

#include "gl_build/gl_build.h"
#include "glsl_es/glsl_es.h"
#include "read_file.h"

#include <algorithm>
#include <utility>


std::string readShaderSource(const std::string &path, const Reporter &reporter) {
  std::string source;
  std::string reason;
  // The build that follows reports the empty source as well; this line tells why it is empty.
  if (!read_file::whole(path, read_file::SHADER_CAP, source, reason))
    reporter.error("cannot read shader " + path + ": " + reason);
  return source;
}

ShaderSources readShaderSources(const std::string &vertexPath, const std::string &fragmentPath,
                                const Reporter &reporter) {
  ShaderSources sources;
  sources.vertexPath = vertexPath;
  sources.fragmentPath = fragmentPath;
  sources.vertex = readShaderSource(vertexPath, reporter);
  sources.fragment = readShaderSource(fragmentPath, reporter);
  return sources;
}

std::vector<std::string> consoleLines(const BuildFailure &failure) {
  std::vector<std::string> lines;
  if (!failure.note.empty())
    lines.push_back(failure.note);
  for (std::string &line :
       consoleLines(failure.heading, failure.log, std::vector<std::string>{failure.file, failure.common}))
    lines.push_back(std::move(line));
  return lines;
}

std::string locatedLog(const BuildFailure &failure) {
  if (failure.file.empty())
    return failure.log;
  return locateLog(failure.log, std::vector<std::string>{failure.file, failure.common});
}

Pipeline::~Pipeline() { release(); }

Pipeline::Pipeline(Pipeline &&other) noexcept { *this = std::move(other); }

Pipeline &Pipeline::operator=(Pipeline &&other) noexcept {
  if (this != &other) {
    release();
    builtIns = std::move(other.builtIns);
    variables = std::move(other.variables);
    samplers = std::move(other.samplers);
    spectrum = other.spectrum;
    spectrumUnit = other.spectrumUnit;
    passSamplers = std::move(other.passSamplers);
    passUnits = std::move(other.passUnits);
    channelSamplers = other.channelSamplers;
    channelUnits = other.channelUnits;
    channelTypes = other.channelTypes;
    passes = std::move(other.passes);
    failure = std::move(other.failure);
    sources = std::move(other.sources);
    object = other.object;
    other.object = 0;
  }
  return *this;
}

GLint Pipeline::builtIn(const std::string &name) const {
  const std::vector<frame_inputs::BuiltIn> &table = frame_inputs::builtIns();
  for (std::size_t i = 0; i < table.size() && i < builtIns.size(); ++i)
    if (name == table[i].name)
      return builtIns[i];
  return -1;
}

void Pipeline::release() {
  if (object != 0)
    glDeleteProgram(object);
  object = 0;
  for (Pipeline &pass : passes)
    pass.release();
  passes.clear();
}

bool operator==(const ShaderSources &a, const ShaderSources &b) {
  return a.vertexPath == b.vertexPath && a.fragmentPath == b.fragmentPath &&
         a.vertex == b.vertex && a.fragment == b.fragment && a.name == b.name &&
         a.passes == b.passes && a.commonPath == b.commonPath && a.common == b.common;
}

namespace {

// Texture units for what this program samples beyond the images and `spectrum`: each pass's
// output and each iChannel, in that order. False with the failure when they are too many.
bool assignUnits(Pipeline &built, const ShaderInterface &names, bool wrapped) {
  int next = int(names.samplers.size());
  if (names.spectrumUnit >= next)
    next = names.spectrumUnit + 1;
  for (const std::string &pass : names.passes) {
    const GLint location = glGetUniformLocation(built.program(), pass.c_str());
    built.passSamplers.push_back(location);
    built.passUnits.push_back(location >= 0 ? next++ : -1);
  }
  for (int channel = 0; channel < shadertoy::CHANNELS; ++channel) {
    // A shader of its own that declares `iChannel0` and has an image of that name samples
    // the image: no empty channel is bound over it.
    const std::string name = "iChannel" + std::to_string(channel);
    const bool image = !wrapped && std::find(names.samplers.begin(), names.samplers.end(),
                                             name) != names.samplers.end();
    built.channelUnits[channel] = built.channelSamplers[channel] >= 0 && !image ? next++ : -1;
  }
  if (next <= names.units)
    return true;
  built.failure = {"fragment shader samples too many textures",
                   "the images, `spectrum`, the passes and the channels need " +
                       std::to_string(next) + " texture units; this OpenGL has " +
                       std::to_string(names.units),
                   "", "", ""};
  return false;
}

// The text of a stage for the context: as it is, or on an ES context brought to GLSL ES
// 3.00. False, with a log of the refusals in the form of a compiler's ("<string>:<line>:
// <reason>", as build_log locates it), when ES has no form of it.
bool stageText(const std::string &source, const ShaderInterface &names, std::string &text,
               std::string &log) {
  if (!names.es) {
    text = source;
    return true;
  }
  glsl_es::Translation translation = glsl_es::translate(source);
  if (!translation.ok()) {
    log.clear();
    for (const glsl_es::Refusal &refusal : translation.refusals)
      log += std::to_string(refusal.string) + ":" + std::to_string(refusal.line) + ": " +
             refusal.reason + "\n";
    return false;
  }
  text = std::move(translation.text);
  return true;
}

} // namespace

namespace {

shadertoy::Tab tabOf(const ShaderInterface &names, const ShaderSources &common, std::size_t index) {
  shadertoy::Tab tab;
  tab.majorVersion = names.majorVersion;
  tab.minorVersion = names.minorVersion;
  tab.picture = index == 0;
  tab.common = common.common;
  if (index < names.channelTypes.size())
    tab.channels = names.channelTypes[index];
  tab.cubemap = index < names.cubemaps.size() && names.cubemaps[index];
  return tab;
}

} // namespace

std::string fragmentText(const ShaderSources &sources, const ShaderInterface &names,
                         const ShaderSources &common, std::size_t index) {
  const shadertoy::Tab tab = tabOf(names, common, index);
  return shadertoy::isShadertoy(sources.fragment, tab) ? shadertoy::wrap(sources.fragment, tab)
                                                       : sources.fragment;
}

// One program from one pair of sources; see buildPipeline.
Pipeline buildProgram(ShaderSources sources, const ShaderInterface &names,
                      const ShaderSources &common, std::size_t index) {
  Pipeline built;
  std::string log;
  std::string text;
  if (!stageText(sources.vertex, names, text, log)) {
    built.failure = {"vertex shader cannot run on OpenGL ES", log, sources.vertexPath, "", ""};
    built.sources = std::move(sources);
    return built;
  }
  const GLuint vertex = gl_build::compileStage(GL_VERTEX_SHADER, text, log);
  if (vertex == 0) {
    built.failure = {"vertex shader compile error", log, sources.vertexPath, "", ""};
    built.sources = std::move(sources);
    return built;
  }
  // A Shadertoy-style source gets its inputs and `main`; its lines stay the file's.
  const shadertoy::Tab tab = tabOf(names, common, index);
  const bool wrapped = shadertoy::isShadertoy(sources.fragment, tab);
  if (!stageText(wrapped ? shadertoy::wrap(sources.fragment, tab) : sources.fragment, names, text,
                 log)) {
    glDeleteShader(vertex);
    built.failure = {"fragment shader cannot run on OpenGL ES", log, sources.fragmentPath, "",
                     wrapped ? common.commonPath : ""};
    built.sources = std::move(sources);
    return built;
  }
  const GLuint fragment = gl_build::compileStage(GL_FRAGMENT_SHADER, text, log);
  if (fragment == 0) {
    glDeleteShader(vertex);
    built.failure = {"fragment shader compile error", log, sources.fragmentPath, "",
                     wrapped ? common.commonPath : ""};
    const std::string reason = wrapped ? "" : shadertoy::plainReason(sources.fragment, tab);
    if (!reason.empty())
      built.failure.note = sources.fragmentPath + ": built as plain GLSL, not as Shadertoy code: " +
                           reason;
    built.sources = std::move(sources);
    return built;
  }
  const GLuint program = gl_build::link(vertex, fragment, log);
  built.sources = std::move(sources);
  if (program == 0) {
    built.failure = {"program linking error", log, "", "", ""};
    return built;
  }
  built.object = program;
  for (const frame_inputs::BuiltIn &input : frame_inputs::builtIns())
    built.builtIns.push_back(glGetUniformLocation(program, input.name));
  for (const std::string &name : names.variables)
    built.variables.push_back(glGetUniformLocation(program, name.c_str()));
  for (const std::string &name : names.samplers)
    built.samplers.push_back(glGetUniformLocation(program, name.c_str()));
  if (names.spectrumUnit >= 0) {
    built.spectrum = glGetUniformLocation(program, "spectrum");
    built.spectrumUnit = built.spectrum >= 0 ? names.spectrumUnit : -1;
  }
  for (int channel = 0; channel < shadertoy::CHANNELS; ++channel)
    built.channelSamplers[std::size_t(channel)] =
        glGetUniformLocation(program, ("iChannel" + std::to_string(channel)).c_str());
  if (wrapped)
    built.channelTypes = tab.channels;
  if (!assignUnits(built, names, wrapped)) {
    built.failure.file = built.sources.fragmentPath;
    built.release();
  }
  return built;
}

Pipeline buildPipeline(ShaderSources sources, const ShaderInterface &names) {
  std::vector<ShaderSources> passSources = std::move(sources.passes);
  ShaderSources common;
  common.commonPath = sources.commonPath;
  common.common = sources.common;
  Pipeline built = buildProgram(std::move(sources), names, common, 0);
  for (std::size_t i = 0; i < passSources.size() && built.ok(); ++i) {
    Pipeline pass = buildProgram(passSources[i], names, common, i + 1);
    if (!pass.ok()) {
      // The whole pipeline fails with the pass's reason, its heading naming the pass.
      built.release();
      built.failure = pass.failure;
      built.failure.heading = "pass " + passSources[i].name + ": " + built.failure.heading;
      break;
    }
    built.passes.push_back(std::move(pass));
  }
  built.sources.passes = std::move(passSources);
  return built;
}
