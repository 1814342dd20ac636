// The picture, written as a Shadertoy shader: no #version, no uniforms, just mainImage.
// The configuration binds iChannel0 to the "trails" pass, iChannel1 to the tiles image and
// iChannel2 to the soundtrack's spectrum.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec2 uv = fragCoord / iResolution.xy;
  vec3 trails = texture(iChannel0, uv).rgb;

  // The tiles drift slowly behind, dimmed; as a channel the image's bottom row is at v = 0.
  vec2 tileUV = vec2(uv.x * iResolution.x / iResolution.y, uv.y) * 1.5 + vec2(0.03 * iTime, 0.0);
  vec3 tiles = texture(iChannel1, tileUV).rgb * 0.12;

  // The spectrum as 64 bars along the bottom edge.
  float bar = floor(uv.x * 64.0);
  float level = texture(iChannel2, vec2((bar + 0.5) / 256.0, 0.25)).r;
  float lit = step(uv.y, 0.02 + 0.18 * level) * step(fract(uv.x * 64.0), 0.75);
  vec3 bars = lit * vec3(0.25, 0.55, 1.0) * 0.5;

  // The trails add up beyond 1 (the pass is rgba16f): map them back into range softly.
  vec3 colour = tiles + bars + trails;
  colour = colour / (1.0 + colour);
  fragColor = vec4(pow(colour, vec3(1.0 / 2.2)), 1.0);
}
