// Buffer A: a dot leaving a fading trail, reading itself from the frame before; its alpha
// counts the frames drawn (state kept in a buffer's alpha).
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec2 uv = fragCoord / iResolution.xy;
  vec4 previous = texture(iChannel0, uv);
  vec2 at = vec2(0.5) + 0.35 * vec2(cos(iTime * 2.0), sin(iTime * 3.0));
  float spot = 1.0 - smoothstep(0.0, 0.06, length(uv - at));
  fragColor = vec4(max(previous.rgb * 0.97, palette(iTime) * spot), previous.a + 1.0 / 256.0);
}
