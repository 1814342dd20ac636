// Shared by both tabs.
vec3 palette(float t) { return 0.5 + 0.5 * cos(6.28318 * (t * 0.3 + vec3(0.0, 0.33, 0.67))); }
