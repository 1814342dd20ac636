// The full-screen quad every frame draws: four corners already in clip space (generic
// attribute 0, a vec3), so the vertex stage needs no transform.
#pragma once

#include <GL/glew.h>

class Quad {
public:
  // Builds the vertex array and its buffers in the current context.
  void create();
  // Draws the two triangles with whatever program is in use.
  void draw() const;
  // Deletes the objects; the context that made them must be current.
  void release();

private:
  GLuint vertexArray = 0;
  GLuint vertices = 0;
  GLuint indices = 0;
};
