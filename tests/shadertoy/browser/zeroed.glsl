// Relies on what a browser does: locals start at zero, HW_PERFORMANCE is defined.
vec3 shade(vec2 f) {
  vec3 col;
  float sum;
  for (int i = 0; i < 4; i++) sum += float(i) * 0.1;
  if (f.x < 0.0) col = vec3(1.0);
  col.g += sum * 0.5;
  return col;
}
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
#if HW_PERFORMANCE == 1
  float quality = 1.0;
#else
  float quality = 0.0;
#endif
  vec3 c = shade(fragCoord) + vec3(quality * fragCoord.x / iResolution.x, 0.0, 0.3);
  fragColor = vec4(c, 1.0);
}
#if 0
void main() { }
#endif
