// What a frame binds, as the names of objects that contexts sharing the engine's can use: the
// textures on each unit, each pass's latest output and the texture it draws into, the
// picture's colour buffer. Mesa's software rasteriser makes a program's machine code at its
// first draw, keyed on that state, and keeps it in its shader cache: a build thread that
// draws a new build once with this layout (Engine::rehearse) has that code made there, and
// the engine's own first draw of the build then finds it in the cache.
#pragma once

#include "engine/pipeline.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

struct FrameLayout {
  struct Texture {
    GLenum target = GL_TEXTURE_2D;
    GLuint texture = 0;
  };
  struct Pass {
    Texture output;    // its latest output, which programs sample (0 when no pass is drawn)
    GLuint drawnInto;  // the texture it draws into (face +x of a cube map)
    std::array<Texture, 4> channels; // what its iChannels sample
  };
  // False where a rehearsal could run a vertex stage that might not end (its text is not the
  // running one's) or no frame has been drawn: nothing is drawn then.
  bool usable = false;
  std::vector<GLuint> images; // image i on unit i
  GLuint spectrum = 0;
  int spectrumUnit = -1; // -1: no unit for `spectrum`
  std::vector<Pass> passes;
  bool passesDrawn = false; // the passes' textures exist for the picture's size
  std::array<Texture, 4> channels; // the picture's iChannels
  // The picture's colour renderbuffer; 0: the default framebuffer (frames drawn straight into
  // a window, whose pixel format a hidden window of the same hints shares).
  GLuint picture = 0;
};

// Binds what `program` samples besides the images and `spectrum`: pass i's output
// (`passOutput(i)`) on the pass's unit, each iChannel's texture on the channel's, or nothing of
// the channel's type where the texture is of another.
void bindProgramTextures(const Pipeline &program,
                         const std::function<FrameLayout::Texture(std::size_t pass)> &passOutput,
                         const std::array<FrameLayout::Texture, 4> &channels);
