// Image textures by name and as channels; see image_upload.h.
#include "engine/image_upload.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// An image's own settings over the defaults of one use; both uses repeat unless told not to.
ImageUse overDefaults(const DezuDozore::ImageSampling &own, bool flip, DezuDozore::Filter filter,
                      bool alpha) {
  ImageUse use;
  use.flip = own.vflip.value_or(flip);
  use.filter = own.filter.value_or(filter);
  use.wrap = own.wrap.value_or(DezuDozore::Wrap::REPEAT);
  use.alpha = alpha;
  return use;
}

} // namespace

ImageUse byName(const DezuDozore::ImageSampling &own) {
  return overDefaults(own, false, DezuDozore::Filter::LINEAR, false);
}

ImageUse asChannel(const DezuDozore::ImageSampling &own) {
  return overDefaults(own, true, DezuDozore::Filter::MIPMAP, true);
}

GLuint uploadImage(const unsigned char *rgba, unsigned width, unsigned height, const ImageUse &use) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  fillImage(texture, rgba, width, height, use);
  return texture;
}

void fillImage(GLuint texture, const unsigned char *rgba, unsigned width, unsigned height,
               const ImageUse &use) {
  const std::size_t row = std::size_t(width) * 4;
  // OpenGL puts the first row uploaded at t = 0: a flipped image goes up bottom row first.
  std::vector<unsigned char> flipped;
  if (use.flip && height > 1) {
    flipped.resize(row * height);
    for (unsigned y = 0; y < height; ++y)
      std::copy(rgba + row * (height - 1 - y), rgba + row * (height - y), flipped.data() + row * y);
    rgba = flipped.data();
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLint wrap = use.wrap == DezuDozore::Wrap::CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  const GLint magnify = use.filter == DezuDozore::Filter::NEAREST ? GL_NEAREST : GL_LINEAR;
  const bool mipmaps = use.filter == DezuDozore::Filter::MIPMAP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : magnify);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
  if (use.alpha) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
  } else {
    // GL_RGB drops alpha, so a shader reads 1.0 whatever the image holds. The pixels go up as
    // RGB too: OpenGL ES (WebGL 2) takes only the format that matches the texture's.
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    for (std::size_t p = 0, count = std::size_t(width) * height; p < count; ++p)
      std::copy(rgba + p * 4, rgba + p * 4 + 3, rgb.data() + p * 3);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, GLsizei(width), GLsizei(height), 0, GL_RGB,
                 GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  }
  if (mipmaps)
    glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
}
