// A shader pipeline as a value: the program built from the two shader sources, with the
// location of every uniform the frame sets. A build reads nothing and changes nothing that
// runs: it either yields a whole new pipeline or a failure with its reason, and the host
// decides whether the new one replaces the running one (Engine::use). Needs a current
// OpenGL context with its entry points loaded; a pipeline is released in that context.
#pragma once

#include "frame_inputs/frame_inputs.h"
#include "shadertoy/shadertoy.h"

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

class Reporter;

// Both shader files as read once for one build, and where they came from; for the main
// program also those of each render pass, in order (`name` is the pass's).
struct ShaderSources {
  std::string vertexPath;
  std::string fragmentPath;
  std::string vertex;
  std::string fragment;
  std::string name;
  std::vector<ShaderSources> passes;
  // The main program's only: the code put before every Shadertoy-style fragment source, and
  // its file ("" for none).
  std::string commonPath;
  std::string common;
};

bool operator==(const ShaderSources &a, const ShaderSources &b);
inline bool operator!=(const ShaderSources &a, const ShaderSources &b) { return !(a == b); }

// The whole content of the file at `path`; empty when it is not a regular file of at most
// 4 MiB or cannot be read, which is then reported ("cannot read shader <path>: <why>").
std::string readShaderSource(const std::string &path, const Reporter &reporter);

// Reads both files, each once.
ShaderSources readShaderSources(const std::string &vertexPath, const std::string &fragmentPath,
                                const Reporter &reporter);

// The names a build looks up besides "time" and "resolution".
struct ShaderInterface {
  std::vector<std::string> variables; // one per sync gateway, in order
  std::vector<std::string> samplers;  // one per image texture in use, unit = index
  // The unit of the `spectrum` sampler, or -1 when it takes none (an image has the name,
  // or the images use every unit).
  int spectrumUnit = -1;
  // The passes' names: each pass's output is the sampler of that name.
  std::vector<std::string> passes;
  // The context's version, for the `#version` of Shadertoy-style sources.
  int majorVersion = 3;
  int minorVersion = 3;
  // The texture units there are (GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS); how many one stage
  // may sample the driver checks when it links.
  int units = 16;
  // What each program's iChannel0..3 sample, for Shadertoy-style sources: the main
  // program's first, then each pass's (2D where none is given).
  std::vector<std::array<shadertoy::ChannelType, 4>> channelTypes;
  // Which programs, in the same order, are Cubemap A passes.
  std::vector<bool> cubemaps;
  // An OpenGL ES context (WebGL 2 among them): every stage is brought to GLSL ES 3.00 before
  // it is compiled, and what cannot be brought over fails the build at its line.
  bool es = false;
};

// Why a build failed: the console's heading ("fragment shader compile error"), the
// implementation's log, and the file the log's positions point into (empty for a link log).
struct BuildFailure {
  std::string heading;
  std::string log;
  std::string file;
  // A line of ours that comes first where it helps: a fragment file that was built as plain
  // GLSL although it looks like Shadertoy code says so and why ("" for none).
  std::string note;
  // The Common file, where the log's positions in source string 1 point ("" for none).
  std::string common;
};

// `failure`'s log with its positions located in its file and the Common file.
std::string locatedLog(const BuildFailure &failure);

// The console lines of `failure`, each to follow "[ERROR]: ": its note, then the heading and
// the log with its positions located (build_log.h).
std::vector<std::string> consoleLines(const BuildFailure &failure);

class Pipeline {
public:
  Pipeline() = default;
  ~Pipeline();
  Pipeline(Pipeline &&other) noexcept;
  Pipeline &operator=(Pipeline &&other) noexcept;
  Pipeline(const Pipeline &) = delete;
  Pipeline &operator=(const Pipeline &) = delete;

  // True when the program linked; `failure` says why not otherwise.
  bool ok() const { return object != 0; }
  GLuint program() const { return object; }

  // Deletes the program; its context must be current.
  void release();

  // The location of each of frame_inputs::builtIns(), in its order (-1: not declared).
  std::vector<GLint> builtIns;
  // The location of the built-in input `name`, -1 when the program does not declare it.
  GLint builtIn(const std::string &name) const;
  std::vector<GLint> variables; // per gateway
  std::vector<GLint> samplers;  // per image texture
  GLint spectrum = -1;          // the `spectrum` sampler, -1 when not sampled
  int spectrumUnit = -1;
  // Per pass: the sampler of its output here (-1 when not sampled) and its unit.
  std::vector<GLint> passSamplers;
  std::vector<int> passUnits;
  // Each iChannel's sampler and its unit (-1: not sampled).
  std::array<GLint, 4> channelSamplers{-1, -1, -1, -1};
  std::array<int, 4> channelUnits{-1, -1, -1, -1};
  // What each iChannel was declared as (2D for a source that is no Shadertoy shader).
  std::array<shadertoy::ChannelType, 4> channelTypes{};
  // The passes' programs, in order (the main pipeline's only), each built like this one.
  std::vector<Pipeline> passes;
  BuildFailure failure;
  // The sources it was built from, so a save that changed nothing builds nothing.
  ShaderSources sources;

private:
  friend Pipeline buildPipeline(ShaderSources sources, const ShaderInterface &names);
  // One program of a pipeline (pipeline.cpp).
  friend Pipeline buildProgram(ShaderSources sources, const ShaderInterface &names,
                               const ShaderSources &common, std::size_t index);
  GLuint object = 0;
};

// Compiles both stages, links them and looks up `names`, then does the same for each pass of
// `sources`; a fragment source in Shadertoy's convention is wrapped first (the main program's
// as the picture, the passes' as buffers, which keep their alpha). A program that is no
// Shadertoy shader samples an image named like a channel (`iChannel0`) as that image, not as
// the channel. A program that
// samples more textures than `names.units` fails. Any failure fails the whole pipeline, with
// the failing file's reason (a pass's heading names the pass). On an ES context a stage ES has
// no form of fails as "<stage> shader cannot run on OpenGL ES", each refusal a log line at
// its position. Leaves no stage object behind
// and touches no other GL state. The failure is not reported here (see Engine::build).
Pipeline buildPipeline(ShaderSources sources, const ShaderInterface &names);

// The fragment source program `index` (0 the picture, 1 + i pass i) of a pipeline compiles
// from `sources`: the file's text, or for a Shadertoy-style file its wrapped source (the
// picture's or a buffer's), with the Common code of `common`, the context's version and the
// program's channel types of `names`.
std::string fragmentText(const ShaderSources &sources, const ShaderInterface &names,
                         const ShaderSources &common, std::size_t index);
