// The picture: the trail, the image channel scaled by the trail's frame count, and the
// keyboard texture (all keys up: red 0, alpha 1 in a one-channel texture).
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec2 uv = fragCoord / iResolution.xy;
  vec4 trail = texture(iChannel0, uv);
  vec3 picture = texture(iChannel1, uv * 2.0).rgb;
  vec4 space = texture(iChannel2, vec2(32.5 / 256.0, 0.25));
  fragColor = vec4(trail.rgb + 0.25 * picture * trail.a + 0.1 * space.x + 0.05 * space.w, 1.0);
}
