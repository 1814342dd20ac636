// Image textures as a shader samples them. Used by name, an image keeps the player's long-
// standing upload: opaque RGB, top row at t = 0, linear, repeat. Bound as a Shadertoy channel
// it is sampled as Shadertoy samples images: alpha kept, bottom row at v = 0, trilinear
// mipmaps, repeat. An asset's own `vflip`, `filter` and `wrap` override either.
// Needs a current OpenGL context with its entry points loaded.
#pragma once

#include "engine/pass_settings.h"

#include <GL/glew.h>

struct ImageUse {
  bool flip = false;
  DezuDozore::Filter filter = DezuDozore::Filter::LINEAR;
  DezuDozore::Wrap wrap = DezuDozore::Wrap::REPEAT;
  bool alpha = false;
};

ImageUse byName(const DezuDozore::ImageSampling &own);
ImageUse asChannel(const DezuDozore::ImageSampling &own);

// A new texture object holding the `width` x `height` RGBA8 pixels `rgba` (top row first) as
// `use` says; leaves texture 0 bound.
GLuint uploadImage(const unsigned char *rgba, unsigned width, unsigned height, const ImageUse &use);
// The same into the existing texture object `texture` (a reloaded image keeps its texture, so
// every unit and channel bound to it shows the new pixels); leaves texture 0 bound.
void fillImage(GLuint texture, const unsigned char *rgba, unsigned width, unsigned height,
               const ImageUse &use);
