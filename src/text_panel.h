// Lines of text on a dark panel over the picture, for the authoring overlays. The letters are
// stb_easy_font's quads, drawn in window pixels with a tiny program of its own and blended
// over whatever is in the framebuffer, so they read on any picture.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

class TextPanel {
public:
  using Rgba = std::array<unsigned char, 4>;
  enum class Corner { TopLeft, BottomLeft };

  // Font pixels per text line at scale 1.
  static constexpr int LINE_HEIGHT = 12;

  // Draws `lines` on one panel into the default framebuffer of `width` x `height` pixels,
  // `scale` pixels per font pixel, in `corner`. Lines wider than the framebuffer are cut.
  // Needs a current OpenGL 3.2+ core context; GL objects are made at the first call.
  void draw(const std::vector<std::string> &lines, Corner corner, int width, int height,
            int scale, Rgba text);

  // Releases the GL objects; the context that made them must be current when there are any.
  void release();

private:
  struct Vertex {
    float x, y;
    Rgba colour;
  };

  bool create();
  void addQuad(float x0, float y0, float x1, float y1, Rgba colour);

  GLuint program = 0;
  GLuint vertexArray = 0;
  GLuint buffer = 0;
  GLint sizeLocation = -1;
  bool failed = false;
  std::vector<Vertex> vertices;
  std::vector<char> quads;
  std::string line;
};
