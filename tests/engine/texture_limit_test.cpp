// More textures than the OpenGL implementation has texture image units: the ones beyond the
// limit get no texture object and no unit, frames raise no OpenGL error, and the author is
// told once per engine, however often images are loaded and pipelines built.
#include "engine_fixture.h"

#include <string>
#include <vector>

namespace {

using gl_test::FrameTest;
using gl_test::pixelNear;

std::size_t countOf(const std::string &text, const std::string &part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST_F(FrameTest, TexturesBeyondTheUnitsAreSkippedAndReportedOnce) {
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  ASSERT_GT(units, 1);
  const int total = units + 3;
  std::vector<DezuDozore::Textures::Texture> images;
  for (int i = 0; i < total; ++i) {
    DezuDozore::Textures::Texture texture;
    texture.name = "t" + std::to_string(i);
    texture.width = texture.height = 1;
    const unsigned char level = i == 1 ? 255 : 0;
    texture.pixels = {level, 0, 0, 255};
    images.push_back(texture);
  }
  shaders(R"(#version 330 core
uniform sampler2D t0;
uniform sampler2D t1;
out vec4 colour;
void main() { colour = vec4(texture(t1, vec2(0.5)).r, texture(t0, vec2(0.5)).r, 0.0, 1.0); }
)");
  ASSERT_TRUE(open());
  testing::internal::CaptureStderr();
  engine.loadImages(images);
  ASSERT_TRUE(rebuild());
  engine.loadImages(images);
  ASSERT_TRUE(rebuild()) << "a reload";
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(countOf(err, "[ERROR]: "), 1u) << err;
  EXPECT_EQ(countOf(err, "\n"), 1u) << err;
  EXPECT_NE(err.find("\"t" + std::to_string(units) + "\""), std::string::npos)
      << "names the first texture left out: " << err;
  EXPECT_EQ(engine.imagesInUse(), static_cast<std::size_t>(units));
  for (int i = 0; i < total; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(engine.images()[i].handle != 0, i < units);
  }

  while (glGetError() != GL_NO_ERROR) {
  }
  drawFrame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(pixelNear(centreX, centreY, {1.0f, 0.0f, 0.0f}));
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0 + units - 1);
}

} // namespace
