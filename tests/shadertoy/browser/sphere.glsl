float map(vec3 p) {
  vec3 q = p - vec3(0.0, 0.0, 3.0);
  return min(length(q) - 1.0 + 0.05 * sin(6.0 * q.x + iTime) * sin(6.0 * q.y), p.y + 1.0);
}
vec3 normalAt(vec3 p) {
  vec2 e = vec2(1e-3, 0.0);
  return normalize(vec3(map(p + e.xyy) - map(p - e.xyy), map(p + e.yxy) - map(p - e.yxy),
                        map(p + e.yyx) - map(p - e.yyx)));
}
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
  vec3 ro = vec3(0.0), rd = normalize(vec3(uv, 1.5));
  float t = 0.0;
  for (int i = 0; i < 96; i++) {
    float d = map(ro + rd * t);
    if (d < 1e-4 || t > 20.0) break;
    t += d;
  }
  vec3 col = vec3(0.1, 0.15, 0.2);
  if (t < 20.0) {
    vec3 p = ro + rd * t, n = normalAt(p);
    vec3 l = normalize(vec3(0.6, 0.8, -0.4));
    col = vec3(0.8, 0.5, 0.3) * max(dot(n, l), 0.0) + 0.1 + pow(max(dot(reflect(rd, n), l), 0.0), 32.0);
  }
  fragColor = vec4(pow(col, vec3(0.4545)), 1.0);
}
