// Fragment shaders in Shadertoy's convention, run as they are: a source that defines
// `mainImage(out vec4 fragColor, in vec2 fragCoord)` and no `main` is wrapped into a whole
// fragment source for this system's OpenGL context. Text only; the engine sets the inputs.
//
// The wrapped source declares Shadertoy's inputs as uniforms of their own (never macros over
// the system's `time` or `resolution`, which a Shadertoy shader declares itself if it wants
// them), adds the compatibility names older shaders use, and a `main` that calls `mainImage`
// with `gl_FragCoord.xy` and writes the colour with alpha 1. `#line` directives keep the
// compiler's line numbers those of the user's file.
#pragma once

#include <string>

namespace shadertoy {

// The uniforms the wrapped source declares, with the GLSL type each has.
//   iResolution vec3, iTime float, iTimeDelta float, iFrame int, iFrameRate float,
//   iMouse vec4, iDate vec4, iSampleRate float, iChannel0..3 sampler2D,
//   iChannelResolution vec3[4], iChannelTime float[4]
constexpr int CHANNELS = 4;

// True when `source` defines a function `mainImage` and no function `main` (comments are
// skipped; conditional blocks are read as if every branch were taken).
bool isShadertoy(const std::string &source);

// The `#version` line for an OpenGL context of `majorVersion`.`minorVersion` (core profile from
// 3.2 on): "#version 120" for 2.1, "#version 150 core" for 3.2, "#version 330 core" for 3.3...
std::string versionLine(int majorVersion, int minorVersion);

// The whole fragment source to compile for the Shadertoy shader `source`. Its own `#version`
// is kept (moved to the top, where GLSL wants it); without one, `versionLine` of the context is
// used. `#extension` lines are moved up after it as well, keeping their line numbers.
std::string wrap(const std::string &source, int majorVersion, int minorVersion);

} // namespace shadertoy
