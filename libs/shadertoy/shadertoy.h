// Fragment shaders in Shadertoy's convention, run as they are: a source that defines
// `mainImage(out vec4 fragColor, in vec2 fragCoord)` and no `main` is wrapped into a whole
// fragment source for this system's OpenGL context. Text only; the engine sets the inputs.
//
// The wrapped source declares Shadertoy's inputs as uniforms of their own (never macros over
// the system's `time` or `resolution`, which a Shadertoy shader declares itself if it wants
// them) and HW_PERFORMANCE, adds the compatibility names older shaders use (also where only a
// macro uses them), and a `main` that calls `mainImage` with `gl_FragCoord.xy` and writes the
// colour (with alpha 1 for the picture). `#line` directives keep the compiler's line numbers
// those of the user's file and of the Common code.
#pragma once

#include <array>
#include <string>

namespace shadertoy {

// The uniforms the wrapped source declares, with the GLSL type each has.
//   iResolution vec3, iTime float, iTimeDelta float, iFrame int, iFrameRate float,
//   iMouse vec4, iDate vec4, iSampleRate float, iChannel0..3 sampler2D (or as Tab says),
//   iChannelResolution vec3[4], iChannelTime float[4]
constexpr int CHANNELS = 4;

// What an iChannel samples: a 2D texture (images, buffers, the sound and keyboard textures),
// a cube map or a volume.
enum class ChannelType { TEXTURE_2D, CUBE, VOLUME };

// How a tab is wrapped: for which context, whether it is the picture or a buffer, the code
// every tab shares, and its channels' sampler types.
struct Tab {
  int majorVersion = 3;
  int minorVersion = 3;
  // The picture shows its colour with alpha 1, as Shadertoy's Image tab does; a buffer keeps
  // the alpha its mainImage wrote.
  bool picture = true;
  // The Common tab's text, compiled before the file's as source string 1 (the file's is 0),
  // so the compiler's messages tell the two apart; empty for none.
  std::string common;
  // iChannel0..3 are declared sampler2D, samplerCube or sampler3D by these.
  std::array<ChannelType, 4> channels{};
  // A Cubemap A tab: its file defines `mainCubemap(out vec4, in vec2 fragCoord, in vec3
  // rayOri, in vec3 rayDir)` instead of `mainImage`, and the wrapped `main` draws the cube face
  // given by `uniform int shadertoyCubeFace` (0 to 5: +x, -x, +y, -y, +z, -z), the ray from the
  // centre through each pixel as a cube map lookup finds that pixel. It keeps its alpha.
  bool cubemap = false;
  // A Sound tab: its file defines `vec2 mainSound(int samp, float time)` (older shaders:
  // `vec2 mainSound(float time)`), and the wrapped `main` writes the stereo sample number
  // `shadertoySoundStart + x + y * SOUND_SIDE` of the pixel (x, y) as its red and green, at
  // the rate iSampleRate.
  bool sound = false;
};

// The side of the square of samples a Sound tab's draw renders.
constexpr int SOUND_SIDE = 512;

// True when `source` (after the tab's Common code) defines a function `mainImage` (for a
// Cubemap A tab `mainCubemap`) and, once
// the preprocessor has left out what its conditions exclude, no function `main`. Comments
// are skipped; the conditions see the file's `#define`s, Common's and those the wrapped
// source has (HW_PERFORMANCE, __VERSION__, GL_ES for GLSL ES).
bool isShadertoy(const std::string &source, const Tab &tab = Tab());

// Why `source`, which is not taken as Shadertoy code, still looks like some: "" when nothing
// in it does (no mainImage, none of the inputs), else the reason it is built as plain GLSL.
std::string plainReason(const std::string &source, const Tab &tab = Tab());

// The `#version` line for an OpenGL context of `majorVersion`.`minorVersion` (core profile from
// 3.2 on): "#version 120" for 2.1, "#version 150 core" for 3.2, "#version 330 core" for 3.3...
std::string versionLine(int majorVersion, int minorVersion);

// The whole fragment source to compile for the Shadertoy shader `source`. Its own `#version`
// is kept (moved to the top, where GLSL wants it); without one, `versionLine` of the context is
// used. `#extension` lines are moved up after it as well, keeping their line numbers. Local
// variables without an initialiser start at zero (zero_locals.h).
std::string wrap(const std::string &source, const Tab &tab);
inline std::string wrap(const std::string &source, int majorVersion, int minorVersion) {
  Tab tab;
  tab.majorVersion = majorVersion;
  tab.minorVersion = minorVersion;
  return wrap(source, tab);
}

} // namespace shadertoy
