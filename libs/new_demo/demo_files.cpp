// The texts of the new demo: its configurations, shaders and README. One table, so that what
// the demo holds is read in one place; the soundtrack (tune.cpp) and the track file
// (new_demo.cpp) are made where their bytes are made.
#include "new_demo/new_demo.h"

#include "new_demo/tune.h"

namespace new_demo {

namespace {

// Holds the demo's texts as constants and string builders and gathers them, with the bytes from
// tuneWav, into the list that writeNewDemo writes out entry by entry. Nothing here touches the
// disk. The pieces refer to each other by plain strings: the shader and music paths inside the
// configuration have to match the paths in demoFiles, and "pulse" and "glow" there are the
// uniforms the shaders declare, so a rename has to be made in every one of them.
const char *const VERTEX = R"(#version 330 core
// The full-screen quad: its corners arrive already in clip space, so they pass through.
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

// The ring lies 0.22 + 0.08 * pulse picture heights from the centre: 0.30 on the beat, 0.22 once
// pulse has fallen to 0. The wash dims with it, from full strength to 0.55.
const char *const FRAGMENT = R"(#version 330 core
// The picture: a colour wash that drifts with the soundtrack's time, a ring that swells with
// the track "pulse" on every beat, and the pass "glow" (shaders/glow.glsl) laid over it.
uniform float time;       // the soundtrack's position in seconds
uniform vec2 resolution;  // the picture's size in pixels
uniform float pulse;      // the track "pulse": 1 on each beat, falling to 0 (sync_pulse.track)
uniform sampler2D glow;   // the feedback pass's picture of this frame
out vec4 colour;

void main() {
  vec2 uv = gl_FragCoord.xy / resolution;
  // Centred, one unit the picture's height, so circles stay round in any window.
  vec2 p = (gl_FragCoord.xy - 0.5 * resolution) / resolution.y;
  vec3 wash = 0.5 + 0.5 * cos(time * 0.7 + vec3(uv.x, uv.y, uv.x) * 3.0 + vec3(0.0, 2.0, 4.0));
  float ring = smoothstep(0.02, 0.0, abs(length(p) - 0.22 - 0.08 * pulse));
  vec3 picture = wash * (0.55 + 0.45 * pulse) + vec3(ring) + texture(glow, uv).rgb;
  colour = vec4(picture, 1.0);
}
)";

// The fade is per frame, not per second: after 60 frames 0.95^60, about 5%, of a spot's light is
// left. Light that stays on one pixel adds up towards 1 / (1 - 0.95) = 20 times its value per
// frame, which is why the configuration asks for a floating-point format for this pass.
const char *const GLOW = R"(#version 330 core
// The render pass "glow" (480x270): it reads its own previous frame, fades it a little and
// draws a spot circling the centre on top, so the spot leaves a trail. Feedback starts from
// black again whenever time jumps (a seek, the soundtrack starting over).
uniform float time;
uniform vec2 resolution;  // this pass's own size
uniform float pulse;
uniform sampler2D glow;   // this pass's picture of the frame before
out vec4 colour;

void main() {
  vec2 uv = gl_FragCoord.xy / resolution;
  vec3 trail = texture(glow, uv).rgb * 0.95;
  vec2 p = (gl_FragCoord.xy - 0.5 * resolution) / resolution.y;
  vec2 spot = 0.32 * vec2(cos(time * 2.0), sin(time * 3.0));
  float light = smoothstep(0.04 + 0.04 * pulse, 0.0, length(p - spot));
  colour = vec4(trail + light * vec3(1.0, 0.55, 0.2), 1.0);
}
)";

// The configuration; `release` and `end` differ between the two files.
std::string configuration(const std::string &name, bool release) {
  std::string title;
  for (char c : name) {
    // The backslash goes in before the character itself, so a name like a"b becomes a\"b in the
    // JSON string. The unsigned cast below matters where char is signed: UTF-8 bytes from 0x80 up
    // would be negative there, compare below 0x20 and turn into spaces.
    if (c == '"' || c == '\\')
      title += '\\';
    // Control characters have no place in a title; JSON would refuse them raw.
    title += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  // The first literal is wrapped in std::string so that + joins text. The music numbers are copies
  // of values kept elsewhere: 120 and 44100 repeat TUNE_BPM and TUNE_RATE, and RPB 8 repeats
  // rowsPerBeat in pulseKeys. At 2 beats a second that makes 16 rows a second, so the key at row 8
  // falls at 0.5 s; changing one side alone moves the pulse off the kick.
  return std::string("{\n"
                     "  \"demo\": {\n"
                     "    \"release\": ") + (release ? "true" : "false") + ",\n"
         "    \"group\": \"me\",\n"
         "    \"name\": \"" + title + "\",\n"
         "    \"end\": \"" + (release ? "quit" : "loop") + "\"\n"
         "  },\n"
         "  \"screen\": { \"width\": 960, \"height\": 540 },\n"
         "  \"music\": { \"file\": \"music/tune.wav\", \"BPM\": 120, \"frequency\": 44100 },\n"
         "  \"sync\": { \"host\": \"localhost\", \"RPB\": 8 },\n"
         "  \"shaders\": {\n"
         "    \"vertex\": \"shaders/vertex.glsl\",\n"
         "    \"fragment\": \"shaders/fragment.glsl\",\n"
         "    \"majorVersion\": 3,\n"
         "    \"minorVersion\": 3,\n"
         "    \"passes\": [\n"
         "      { \"name\": \"glow\", \"fragment\": \"shaders/glow.glsl\", \"size\": [480, 270],\n"
         "        \"format\": \"rgba16f\" }\n"
         "    ]\n"
         "  },\n"
         "  \"tracks\": [\n"
         "    { \"type\": \"float1\", \"name\": { \"variable\": \"pulse\", \"track\": \"pulse\" } }\n"
         "  ]\n"
         "}\n";
}

std::string readme(const std::string &name) {
  // The sizes, tempo and length in this text are typed in, not computed, so they have to follow
  // changes to the configuration and to the constants in tune.h.
  return "# " + name + "\n\n"
         "A new demo made by `shader-system --new`. Start the keyframe editor here with\n"
         "`shader-system-editor --import .` (from the second session on, without `--import`: it\n"
         "opens the project it saved), and the player in another terminal with `shader-system`;\n"
         "`shader-system release.json` plays it full screen once, as a show.\n\n"
         "| file | what |\n"
         "|---|---|\n"
         "| `configuration.json` | authoring mode: a 960x540 window, the editor link, shaders "
         "rebuilt on save, the soundtrack played again at its end |\n"
         "| `release.json` | the same demo full screen, silent, ending with the soundtrack |\n"
         "| `shaders/fragment.glsl` | the picture, from `time`, `resolution`, the track `pulse` "
         "and the pass `glow` |\n"
         "| `shaders/glow.glsl` | the render pass `glow`: reads its own frame before, so a spot "
         "leaves a trail |\n"
         "| `shaders/vertex.glsl` | the full-screen quad |\n"
         "| `sync_pulse.track` | the keys of the track `pulse`: 1 on each beat, falling to 0 |\n"
         "| `music/tune.wav` | 8 s at 120 BPM (8 rows a beat), synthesised by the player |\n\n"
         "Save a shader and the picture changes at once; a mistake shows on the picture with its "
         "file and line. Edit the keys of `pulse` in the editor, and Ctrl+S there saves them to "
         "`sync_pulse.track`.\n";
}

} // namespace

std::vector<DemoFile> demoFiles(const std::string &name) {
  const std::vector<unsigned char> tune = tuneWav();
  // The paths are relative with forward slashes; writeNewDemo joins them to its directory and
  // makes the missing parents. The tune is copied by iterator range because WAV data contains zero
  // bytes, at which a copy as a C string would stop.
  return {
      {"configuration.json", configuration(name, false)},
      {"release.json", configuration(name, true)},
      {"README.md", readme(name)},
      {"shaders/vertex.glsl", VERTEX},
      {"shaders/fragment.glsl", FRAGMENT},
      {"shaders/glow.glsl", GLOW},
      {"music/tune.wav", std::string(tune.begin(), tune.end())},
  };
}

} // namespace new_demo
