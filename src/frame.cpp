// The full-screen quad and the per-frame draw; see frame.h. A frame allocates nothing and
// looks up no names: every location comes from the last shader build.
#include "frame.h"

#include "live.h"
#include "render_target.h"
#include "shader.h"
#include "state.h"

namespace {

// Four corners already in clip space, so the vertex stage needs no transform.
const GLfloat quadVertices[] = {
    1.0f,  1.0f,  0.0f, // top right
    1.0f,  -1.0f, 0.0f, // bottom right
    -1.0f, -1.0f, 0.0f, // bottom left
    -1.0f, 1.0f,  0.0f, // top left
};
const GLuint quadIndices[] = {0, 1, 3, 1, 2, 3};

// The player's picture at the configured size; see createPicture.
RenderTarget picture;

} // namespace

void createQuad() {
  glGenVertexArrays(1, &VAO);
  glGenBuffers(1, &VBO);
  glGenBuffers(1, &EBO);
  glBindVertexArray(VAO);
  glBindBuffer(GL_ARRAY_BUFFER, VBO);
  glBufferData(GL_ARRAY_BUFFER, sizeof quadVertices, quadVertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, EBO);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(GLfloat), nullptr);
  glEnableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The element buffer stays bound while the vertex array is: the VAO keeps it.
  glBindVertexArray(0);
}

void submitFrame(double time) { submitFrame(time, configurations.width, configurations.height); }

void submitFrame(double time, int width, int height) {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  glUniform1f(timeUniform, static_cast<GLfloat>(time));
  // The picture's size, not the window's: shaders see one resolution whatever the window does.
  glUniform2f(resolutionUniform, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
  for (const DezuDozore::Cosmonaut::Gateway &gateway : cosmonaut.gateways) {
    switch (gateway.type) {
    case DezuDozore::FLOAT1:
      glUniform1f(gateway.location, static_cast<GLfloat>(gateway.valueX));
      break;
    case DezuDozore::FLOAT2:
      glUniform2f(gateway.location, static_cast<GLfloat>(gateway.valueX),
                  static_cast<GLfloat>(gateway.valueY));
      break;
    case DezuDozore::FLOAT3:
      glUniform3f(gateway.location, static_cast<GLfloat>(gateway.valueX),
                  static_cast<GLfloat>(gateway.valueY), static_cast<GLfloat>(gateway.valueZ));
      break;
    default:
      break;
    }
  }
  // Textures past the implementation's unit count were not uploaded and take no unit.
  const std::size_t count = texturesInUse();
  for (std::size_t unit = 0; unit < count; ++unit) {
    const DezuDozore::Textures::Texture &texture = textures.entries[unit];
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture.handle);
    glUniform1i(texture.location, static_cast<GLint>(unit));
  }
  // Textures of the engine's own (not images) take the units from `count` on: bind them here.
  glBindVertexArray(VAO);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
  glUseProgram(0);
}

bool createPicture(int width, int height, std::string &error) {
  return picture.create(width, height, error);
}

void releasePicture() { picture.release(); }

void drawPicture(double time) {
  if (!picture.ok()) {
    submitFrame(time);
    return;
  }
  picture.bind();
  submitFrame(time, picture.width(), picture.height());
  // The window's framebuffer in pixels, not screen coordinates: they differ on HiDPI screens.
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  picture.present(width, height);
}

FitRect shownPicture(int width, int height) {
  if (!picture.ok())
    return {0, 0, width, height};
  return fitRect(picture.width(), picture.height(), width, height);
}

void render(double time) {
  drawPicture(time);
  drawLive();
  glfwSwapBuffers(window);
  glfwPollEvents();
}
