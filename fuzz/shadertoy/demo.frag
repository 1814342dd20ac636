#version 330 core
// A tunnel lined with the "tiles" texture, flying on the soundtrack's clock, with the
// "title" texture in front. Three sync-driven variables steer it: "flash" (float1) lights
// it up on the beats, "camera" (float2) moves the tunnel's centre, "tint" (float3) colours
// each section of the song. The soundtrack's spectrum makes the rings glow with the bass.
uniform float time;        // seconds of the soundtrack
uniform vec2 resolution;   // the configured screen size in pixels
uniform float flash;       // track "flash"
uniform vec2 camera;       // tracks "cam.x", "cam.y"
uniform vec3 tint;         // tracks "palette.x", "palette.y", "palette.z"
uniform sampler2D tiles;   // pics/tiles.png, repeats in both directions
uniform sampler2D title;   // pics/title.png, white letters on black
uniform sampler2D spectrum; // the soundtrack: row 0 (t = 0.25) the spectrum, row 1 the wave

out vec4 colour;

const float TAU = 6.2831853;

vec3 tunnel(vec2 p) {
  vec2 q = p - 0.5 * camera;
  float r = max(length(q), 1e-3);
  float angle = atan(q.y, q.x) / TAU;
  // Around the wall three times the texture's width; along it, depth grows as 1/r.
  vec2 uv = vec2(3.0 * angle + 0.04 * time + 0.15 * sin(0.7 * time),
                 0.4 / r + 0.75 * time);
  vec3 wall = texture(tiles, uv).rgb;
  float fog = smoothstep(0.02, 0.75, r);
  float ring = 0.5 + 0.5 * sin(TAU * (0.4 / r + 0.75 * time) * 0.5);
  vec3 light = tint * (1.1 + 1.4 * flash);
  // Bins 2 to 6: about 40 to 130 Hz, the kick drum.
  float bass = texture(spectrum, vec2(4.5 / 512.0, 0.25)).r;
  float glow = flash * 0.35 + bass * bass * 0.3;
  return wall * light * fog + tint * glow * ring * (1.0 - fog) * smoothstep(0.02, 0.2, r);
}

float titleMask(vec2 p) {
  vec2 size = vec2(textureSize(title, 0));
  float width = 1.15 * (1.0 + 0.06 * flash);
  vec2 extent = vec2(width, width * size.y / size.x);
  vec2 centre = vec2(0.0, -0.3 + 0.02 * sin(2.0 * time));
  vec2 st = (p - centre) / extent + 0.5;
  if (any(lessThan(st, vec2(0.0))) || any(greaterThan(st, vec2(1.0)))) {
    return 0.0;
  }
  // The image's top row is at t = 0, the picture's top is at the largest y: flip.
  return texture(title, vec2(st.x, 1.0 - st.y)).r;
}

void main() {
  vec2 p = (gl_FragCoord.xy - 0.5 * resolution) / resolution.y;
  vec3 c = tunnel(p);
  float mask = titleMask(p);
  c = mix(c, vec3(1.0) * (0.85 + 0.5 * flash), mask * 0.9);
  c *= 1.0 - 0.35 * dot(p, p);  // vignette
  colour = vec4(c, 1.0);
}
