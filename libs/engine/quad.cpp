// The full-screen quad; see quad.h.
#include "engine/quad.h"

namespace {

const GLfloat quadVertices[] = {
    1.0f,  1.0f,  0.0f, // top right
    1.0f,  -1.0f, 0.0f, // bottom right
    -1.0f, -1.0f, 0.0f, // bottom left
    -1.0f, 1.0f,  0.0f, // top left
};
const GLuint quadIndices[] = {0, 1, 3, 1, 2, 3};

} // namespace

void Quad::create() {
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &vertices);
  glGenBuffers(1, &indices);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, vertices);
  glBufferData(GL_ARRAY_BUFFER, sizeof quadVertices, quadVertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(GLfloat), nullptr);
  glEnableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The element buffer stays bound while the vertex array is: the VAO keeps it.
  glBindVertexArray(0);
}

void Quad::draw() const {
  glBindVertexArray(vertexArray);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

void Quad::release() {
  if (vertexArray != 0)
    glDeleteVertexArrays(1, &vertexArray);
  if (vertices != 0)
    glDeleteBuffers(1, &vertices);
  if (indices != 0)
    glDeleteBuffers(1, &indices);
  vertexArray = vertices = indices = 0;
}
