#version 330 core
// The "trails" pass: five glowing orbs that leave trails. Each frame reads the pass's own
// previous frame (the sampler named after the pass), fades it a little, turns it slightly
// about the centre and draws the orbs on top; the bass makes the orbs swell.
uniform float time;         // seconds of the soundtrack
uniform vec2 resolution;    // the pass's own size, 480x270
uniform sampler2D trails;   // this pass: what it drew the frame before
uniform sampler2D spectrum; // the soundtrack: row 0 (t = 0.25) the spectrum

out vec4 colour;

const float TAU = 6.2831853;

void main() {
  vec2 uv = gl_FragCoord.xy / resolution;
  vec2 p = uv - 0.5;
  // Where this texel's light was a frame ago: a little further out and turned back.
  float turn = 0.006;
  vec2 from = mat2(cos(turn), sin(turn), -sin(turn), cos(turn)) * p * 0.992 + 0.5;
  vec3 light = texture(trails, from).rgb * 0.955;

  float bass = texture(spectrum, vec2(4.5 / 512.0, 0.25)).r;
  vec2 aspect = vec2(resolution.x / resolution.y, 1.0);
  for (int i = 0; i < 5; ++i) {
    float f = float(i);
    vec2 orb = 0.5 + vec2(0.36 * sin(time * (0.61 + 0.09 * f) + 1.3 * f),
                          0.34 * cos(time * (0.83 + 0.07 * f) + 2.1 * f));
    float d = length((uv - orb) * aspect);
    vec3 hue = 0.55 + 0.45 * cos(TAU * (f / 5.0 + vec3(0.0, 0.33, 0.67)));
    light += hue * smoothstep(0.012 + 0.03 * bass * bass, 0.0, d) * 0.6;
  }
  colour = vec4(light, 1.0);
}
