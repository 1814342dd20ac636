// The OpenGL test window (gl_context.h) and pixel probes with a tolerance for tests that draw
// with real OpenGL.
#pragma once

#include "gl_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

namespace gl_test {

using Colour = std::array<float, 4>;

// The RGBA of pixel (x, y), counted from the bottom-left corner, of the buffer drawn into.
inline Colour readPixel(int x, int y) {
  glFinish();
  unsigned char rgba[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

// Passes when the RGB of pixel (x, y) lies within `tolerance` of `expected` on every channel;
// the failure names the pixel, the expected and the observed colour.
inline testing::AssertionResult pixelNear(int x, int y, const Colour &expected,
                                          float tolerance = 2.5f / 255.0f) {
  const Colour seen = readPixel(x, y);
  bool near = true;
  for (int c = 0; c < 3; ++c)
    near = near && std::fabs(seen[c] - expected[c]) <= tolerance;
  if (near)
    return testing::AssertionSuccess();
  std::ostringstream text;
  text << "pixel (" << x << ", " << y << "): expected (" << expected[0] << ", " << expected[1]
       << ", " << expected[2] << "), observed (" << seen[0] << ", " << seen[1] << ", " << seen[2]
       << "), tolerance " << tolerance;
  return testing::AssertionFailure() << text.str();
}

} // namespace gl_test
