// The textures render passes draw into: two per pass, written in turn, so a pass reads its own
// previous frame (and a later pass's) from the one it is not writing, with no copies. A Cubemap
// A pass has two cube maps, its six faces drawn one after the other. Outputs
// start cleared to zero, and `clear` zeroes them again when time jumps. Needs a current
// context with GL 3.0 entry points; the owner releases the objects while it is current.
#pragma once

#include "engine/pass_settings.h"

#include <GL/glew.h>

#include <string>
#include <vector>

class PassTargets {
public:
  PassTargets() = default;
  PassTargets(const PassTargets &) = delete;
  PassTargets &operator=(const PassTargets &) = delete;
  PassTargets(PassTargets &&other) noexcept;
  PassTargets &operator=(PassTargets &&other) noexcept;
  ~PassTargets();

  // Makes two cleared textures of each pass's size (0 x 0: `pictureWidth` x `pictureHeight`),
  // format, filter and wrap, with a framebuffer for each. False with the reason, naming the
  // pass, when a size is beyond this OpenGL's limits or a framebuffer cannot be made; nothing
  // is kept then. The framebuffer and viewport bound stay.
  bool create(const std::vector<DezuDozore::Pass> &passes, int pictureWidth, int pictureHeight,
              std::string &error);
  void release();

  std::size_t count() const { return targets.size(); }
  int width(std::size_t pass) const { return targets[pass].width; }
  int height(std::size_t pass) const { return targets[pass].height; }

  // Binds pass `pass`'s framebuffer, the one not holding its latest output, with the viewport
  // covering it; for a cube map pass with face `face` (0 to 5, +x, -x, +y, -y, +z, -z) drawn.
  void beginPass(std::size_t pass, int face = 0) const;
  bool cube(std::size_t pass) const { return targets[pass].cube; }
  // GL_TEXTURE_CUBE_MAP for a cube map pass's textures, GL_TEXTURE_2D otherwise.
  GLenum target(std::size_t pass) const {
    return targets[pass].cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  }
  // What was just drawn becomes the pass's latest output (its mipmaps made when it has them).
  void endPass(std::size_t pass);

  // The texture with pass `pass`'s latest output: during pass i, this frame's for passes before
  // i, the previous frame's for i itself and later passes.
  GLuint latest(std::size_t pass) const { return targets[pass].texture[targets[pass].current]; }
  // The texture pass `pass` draws into next: the one not holding its latest output.
  GLuint drawnInto(std::size_t pass) const {
    return targets[pass].texture[1 - targets[pass].current];
  }

  // Zeroes every output, as at creation; the framebuffer and viewport bound stay.
  void clear();

private:
  struct Target {
    GLuint texture[2] = {0, 0};
    GLuint framebuffer[2] = {0, 0};
    int current = 0;
    int width = 0;
    int height = 0;
    bool mipmaps = false;
    bool cube = false;
  };
  std::vector<Target> targets;
};
