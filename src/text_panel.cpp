// Text panels; see text_panel.h. Vertex data is rebuilt per draw: a panel is a few thousand
// vertices at most, and only drawn while the author asked for it or a build failed.
#include "text_panel.h"

#include "panel_layout.h"

#include "gl_build/gl_build.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstring>

namespace {

// GLSL 1.50 is what every core context (3.2 and later) compiles.
const char *const VERTEX = R"(#version 150
in vec2 position;
in vec4 colour;
uniform vec2 size;
out vec4 tint;
void main() {
  tint = colour;
  gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
}
)";

const char *const FRAGMENT = R"(#version 150
in vec4 tint;
out vec4 colour;
void main() { colour = tint; }
)";

// Dark enough that white letters stand out on white, light enough to see what lies under.
constexpr TextPanel::Rgba PANEL = {0, 0, 0, 200};
using panel_layout::LINE_HEIGHT;
using panel_layout::MARGIN;

} // namespace

bool TextPanel::create() {
  std::string log;
  const GLuint v = gl_build::compileStage(GL_VERTEX_SHADER, VERTEX, log);
  const GLuint f = gl_build::compileStage(GL_FRAGMENT_SHADER, FRAGMENT, log);
  if (v == 0 || f == 0) {
    glDeleteShader(v);
    glDeleteShader(f);
    return false;
  }
  program = gl_build::link(v, f, log, {{0, "position"}, {1, "colour"}});
  if (program == 0) {
    release();
    return false;
  }
  sizeLocation = glGetUniformLocation(program, "size");
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &buffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void *>(offsetof(Vertex, x)));
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<const void *>(offsetof(Vertex, colour)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

void TextPanel::release() {
  // Nothing made, nothing to release: no GL call, so this runs without a context too.
  if (program != 0)
    glDeleteProgram(program);
  if (vertexArray != 0)
    glDeleteVertexArrays(1, &vertexArray);
  if (buffer != 0)
    glDeleteBuffers(1, &buffer);
  // With the names back at 0 a second release() does nothing, and a later draw() makes the objects
  // again unless `failed` is set.
  program = vertexArray = buffer = 0;
}

// Two triangles share the diagonal from corner 0 to corner 2, as the core profile has no quads to
// draw.
void TextPanel::addQuad(float x0, float y0, float x1, float y1, Rgba colour) {
  const Vertex corners[4] = {{x0, y0, colour}, {x1, y0, colour}, {x1, y1, colour}, {x0, y1, colour}};
  for (int i : {0, 1, 2, 0, 2, 3})
    vertices.push_back(corners[i]);
}

void TextPanel::draw(const std::vector<std::string> &rows, Corner corner, Area area, int width,
                     int height, int scale, Rgba text) {
  if (rows.empty() || area.width <= 0 || area.height <= 0 || width <= 0 || height <= 0 || failed)
    return;
  if (program == 0 && !create()) {
    failed = true; // the core context lacks GLSL 1.50: no panels rather than errors every frame
    return;
  }
  const float s = float(std::max(scale, 1));
  const panel_layout::Room room = panel_layout::room(area.width, area.height, scale);
  const size_t shown = std::min(rows.size(), size_t(std::max(room.rows, 0)));
  const float panelHeight = s * float(int(shown) * LINE_HEIGHT + 2 * MARGIN);
  const float left = float(area.x);
  // y counts down from the window's top. Three rows at scale 2 make a panel 2 * (3 * 12 + 2 * 4) =
  // 88 pixels high, so at the bottom of an area 600 high that starts at 0 its top is 512.
  const float top = corner == Corner::TopLeft ? float(area.y)
                                              : float(area.y + area.height) - panelHeight;

  vertices.clear();
  float panelWidth = 0.0f;
  addQuad(0, 0, 0, 0, PANEL); // the panel's place, sized once the widest line is known
  for (size_t i = 0; i < shown; ++i) {
    line = panel_layout::printable(rows[i]);
    // A row too wide for the area loses characters from its end. One left empty draws nothing but
    // keeps its height, because rows are placed by `i`.
    while (!line.empty() && panel_layout::textWidth(line) > room.columns)
      line.pop_back();
    if (line.empty())
      continue;
    panelWidth = std::max(panelWidth, float(panel_layout::textWidth(line)));
    // The font writes quads of four 16-byte vertices, 64 bytes per quad, so this allows an average
    // of four whole quads per character.
    quads.resize(line.size() * 300);
    const int count = stb_easy_font_print(float(MARGIN), float(MARGIN + int(i) * LINE_HEIGHT),
                                          &line[0], nullptr, quads.data(), int(quads.size()));
    for (int q = 0; q < count; ++q) {
      float corners[4][2];
      for (int c = 0; c < 4; ++c)
        std::memcpy(corners[c], quads.data() + (q * 4 + c) * 16, sizeof corners[c]);
      // Corners 0 and 2 are opposite, which is enough for an upright rectangle. Font pixels are
      // scaled, then shifted: with left at 10 and scale 2, an x of 4 lands at 18.
      addQuad(left + corners[0][0] * s, top + corners[0][1] * s, left + corners[2][0] * s,
              top + corners[2][1] * s, text);
    }
  }
  const float right = left + s * (panelWidth + 2 * MARGIN);
  const float bottom = top + panelHeight;
  const Vertex panel[4] = {{left, top, PANEL}, {right, top, PANEL}, {right, bottom, PANEL},
                           {left, bottom, PANEL}};
  // The first six vertices were reserved for the panel, so it is drawn before the letters and they
  // blend over it.
  int at = 0;
  for (int i : {0, 1, 2, 0, 2, 3})
    vertices[size_t(at++)] = panel[i];

  // The caller's viewport is put back at the end. Other state is not saved: the window's
  // framebuffer stays bound for drawing, and blending and scissoring are left off.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // A panel never leaves its area, whatever a font's quad or rounding does.
  glEnable(GL_SCISSOR_TEST);
  // Scissor boxes count y from the bottom, areas from the top: an area at y 10, 100 high, in a
  // window 720 high starts at 610.
  glScissor(area.x, height - area.y - area.height, area.width, area.height);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program);
  glUniform2f(sizeLocation, float(width), float(height));
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  // Left on, the scissor would also confine later clears and draws to this area.
  glDisable(GL_SCISSOR_TEST);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
