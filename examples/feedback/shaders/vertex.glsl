#version 330 core
// The player draws one quad whose corners already lie in clip space (attribute 0);
// all of the picture is made in the fragment shader.
layout(location = 0) in vec3 corner;

void main() {
  gl_Position = vec4(corner, 1.0);
}
