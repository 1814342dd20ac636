// Lines of text on a dark panel over the picture, for the authoring overlays. The letters are
// stb_easy_font's quads, drawn in window pixels with a tiny program of its own and blended
// over whatever is in the framebuffer, so they read on any picture. The rows come laid out
// (panel_layout.h); the panel only draws them, kept inside the area it is given.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

class TextPanel {
public:
  using Rgba = std::array<unsigned char, 4>;
  enum class Corner { TopLeft, BottomLeft };

  // A rectangle of the window in pixels, its top-left corner at (x, y) counted from the
  // window's top-left.
  struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };

  // Draws `rows` on one panel in `corner` of `area`, `scale` pixels per font pixel, into the
  // default framebuffer of `width` x `height` pixels. Nothing is drawn outside `area`: rows
  // wider or more than it holds are cut. Needs a current OpenGL 3.2+ core context; GL objects
  // are made at the first call.
  void draw(const std::vector<std::string> &rows, Corner corner, Area area, int width,
            int height, int scale, Rgba text);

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
