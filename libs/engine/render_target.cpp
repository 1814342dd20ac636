// The off-screen picture and its letterboxed presentation; see render_target.h.
#include "engine/render_target.h"

#include <algorithm>

// Cross-multiplying tells which side limits the fit. For a 1920x1080 picture in a 1024x768 area,
// `wide` is 1105920 and `tall` 1474560, so the width fills the area, the height becomes 576 and
// `y` 96, a bar of 96 rows below and above.
FitRect fitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  FitRect fit;
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
    return fit;
  // Compare the two proportions in integers (64 bits: sizes multiply), so the side that
  // fills the area is exact and only the other one is rounded.
  const long long wide = static_cast<long long>(areaWidth) * pictureHeight;
  const long long tall = static_cast<long long>(areaHeight) * pictureWidth;
  if (wide >= tall) {
    fit.height = areaHeight;
    // Doubling the numerator and adding the divisor's half rounds to the nearest pixel in
    // integers.
    fit.width =
        static_cast<int>((static_cast<long long>(pictureWidth) * areaHeight * 2 + pictureHeight) /
                         (2LL * pictureHeight));
  } else {
    fit.width = areaWidth;
    fit.height =
        static_cast<int>((static_cast<long long>(pictureHeight) * areaWidth * 2 + pictureWidth) /
                         (2LL * pictureWidth));
  }
  // A very thin picture can round to 0: 1000x1 in 100x100 gives height 0, raised here to 1. Only
  // invalid sizes therefore yield the empty rectangle that `present` tests for.
  fit.width = std::max(1, std::min(fit.width, areaWidth));
  fit.height = std::max(1, std::min(fit.height, areaHeight));
  fit.x = (areaWidth - fit.width) / 2;
  fit.y = (areaHeight - fit.height) / 2;
  return fit;
}

void maximumTargetSize(int &width, int &height) {
  GLint renderbuffer = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  width = std::min(renderbuffer, viewport[0]);
  height = std::min(renderbuffer, viewport[1]);
}

RenderTarget::~RenderTarget() {
  // Objects outlive no context: the owner releases them while its context is current.
}

// The old picture goes first, so a failed call leaves the target empty, not as it was. Past the
// size check, either outcome leaves the default framebuffer bound.
bool RenderTarget::create(int width, int height, std::string &error) {
  release();
  int maxWidth = 0, maxHeight = 0;
  maximumTargetSize(maxWidth, maxHeight);
  if (width <= 0 || height <= 0 || width > maxWidth || height > maxHeight) {
    error = "size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1x1 to " +
            std::to_string(maxWidth) + "x" + std::to_string(maxHeight) +
            ", what this OpenGL can draw";
    return false;
  }
  // Errors left by earlier calls are drained, so the one read below belongs to this allocation.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Running out of memory shows up as a GL error, so the completeness status alone would not give
  // that reason.
  const GLenum problem = glGetError();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE || problem != GL_NO_ERROR) {
    error = problem == GL_OUT_OF_MEMORY ? "out of video memory for a " + std::to_string(width) +
                                              "x" + std::to_string(height) + " picture"
                                        : "framebuffer incomplete";
    release();
    return false;
  }
  // The size is stored only on success; until then `release` has left it 0x0.
  pictureWidth = width;
  pictureHeight = height;
  return true;
}

// Zeroing the names makes a second call harmless, and a target that was never created makes no GL
// call here.
void RenderTarget::release() {
  if (framebuffer != 0)
    glDeleteFramebuffers(1, &framebuffer);
  if (colour != 0)
    glDeleteRenderbuffers(1, &colour);
  framebuffer = colour = 0;
  pictureWidth = pictureHeight = 0;
}

void RenderTarget::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, pictureWidth, pictureHeight);
}

void RenderTarget::present(int areaWidth, int areaHeight) const {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, areaWidth, areaHeight);
  // The whole area is cleared to black first, since the blit covers only the fitted rectangle;
  // what stays uncovered is the bars.
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // An empty target is 0x0 and fits to nothing, so the area just stays black.
  const FitRect fit = fitRect(pictureWidth, pictureHeight, areaWidth, areaHeight);
  if (fit.width == 0)
    return;
  // Only the read binding moves to the picture; drawing still goes to the default framebuffer
  // bound above.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // Same size: a copy; otherwise filtered, so a shrunk picture does not shimmer.
  const GLenum filter =
      fit.width == pictureWidth && fit.height == pictureHeight ? GL_NEAREST : GL_LINEAR;
  glBlitFramebuffer(0, 0, pictureWidth, pictureHeight, fit.x, fit.y, fit.x + fit.width,
                    fit.y + fit.height, GL_COLOR_BUFFER_BIT, filter);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
