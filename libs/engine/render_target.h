// An off-screen picture of a fixed size: a framebuffer object with one RGBA8 colour buffer.
// The frame is drawn into it at the demo's own size; the player then shows it scaled to fit
// its window, the exporter reads it back. Needs a current context with GL 3.0 entry points.
#pragma once

#include <GL/glew.h>

#include <string>

// Where a picture of `pictureWidth` x `pictureHeight` goes in an area of `areaWidth` x
// `areaHeight`: as large as fits, proportions kept, centred, the rest left for black bars.
// Sizes of 0 or less give an empty rectangle.
struct FitRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
FitRect fitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

// The largest picture this context can draw into: the smaller of the renderbuffer and
// viewport limits, per axis.
void maximumTargetSize(int &width, int &height);

class RenderTarget {
public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget &) = delete;
  RenderTarget &operator=(const RenderTarget &) = delete;

  // Makes the framebuffer of `width` x `height`. False with a reason in `error` when the size
  // is 0 or beyond the context's limits, or the framebuffer is incomplete; nothing is kept then.
  bool create(int width, int height, std::string &error);
  // Deletes the GL objects; the context that made them must be current.
  void release();

  // Binds the framebuffer for drawing and reading, with the viewport covering all of it.
  void bind() const;

  // Scales the picture into the default framebuffer of `areaWidth` x `areaHeight` with black
  // bars, leaving the default framebuffer bound and the viewport covering it.
  void present(int areaWidth, int areaHeight) const;

  bool ok() const { return framebuffer != 0; }
  int width() const { return pictureWidth; }
  int height() const { return pictureHeight; }
  // The colour renderbuffer, which contexts sharing this one's objects can attach too.
  GLuint colourBuffer() const { return colour; }

private:
  GLuint framebuffer = 0;
  GLuint colour = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
};
