// The passes' double-buffered textures; see pass_targets.h.
#include "engine/pass_targets.h"

#include "engine/render_target.h"

#include "gl_build/gl_build.h"

#include <algorithm>
#include <utility>

namespace {

// The texture bound to the active unit, put back when this goes: making mipmaps and
// textures binds them, and the caller's bindings (the spectrum texture's unit) must stay.
class KeepTexture {
public:
  // Reads the bindings of whichever unit is active now, and the destructor writes to whichever is
  // active then, so glActiveTexture must not change during the guard's life. Both kinds are saved
  // because a pass may bind either.
  KeepTexture() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &cube);
  }
  ~KeepTexture() {
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(cube));
  }
  KeepTexture(const KeepTexture &) = delete;
  KeepTexture &operator=(const KeepTexture &) = delete;

private:
  GLint bound = 0;
  GLint cube = 0;
};

} // namespace

// The GL names must have one owner. Emptying the source explicitly keeps a later release() on it
// from deleting textures this object now holds.
PassTargets::PassTargets(PassTargets &&other) noexcept : targets(std::move(other.targets)) {
  other.targets.clear();
}

PassTargets &PassTargets::operator=(PassTargets &&other) noexcept {
  if (this != &other) {
    // Overwriting the vector would lose the names of the objects held so far, so they are deleted
    // first; that needs their context current here.
    release();
    targets = std::move(other.targets);
    other.targets.clear();
  }
  return *this;
}

PassTargets::~PassTargets() {
  // Objects outlive no context: the owner releases them while its context is current.
}

bool PassTargets::create(const std::vector<DezuDozore::Pass> &passes, int pictureWidth,
                         int pictureHeight, std::string &error) {
  // Comes before the bindings are saved: deleting a bound texture or framebuffer resets its
  // binding to 0, so no deleted name is saved and bound again later. It also means a failed create
  // leaves the previous textures gone.
  release();
  const KeepTexture keep;
  int maxWidth = 0, maxHeight = 0;
  maximumTargetSize(maxWidth, maxHeight);
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  maxWidth = std::min(maxWidth, static_cast<int>(maxTexture));
  maxHeight = std::min(maxHeight, static_cast<int>(maxTexture));
  // Drains errors left by earlier calls, so that the glGetError after each pass's setup speaks for
  // that setup.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  for (const DezuDozore::Pass &pass : passes) {
    Target target;
    // Each side falls back on its own: a pass of 0 x 256 with a 1920 x 1080 picture becomes 1920 x
    // 256.
    target.width = pass.width > 0 ? pass.width : pictureWidth;
    target.height = pass.height > 0 ? pass.height : pictureHeight;
    target.mipmaps = pass.filter == DezuDozore::Filter::MIPMAP;
    target.cube = pass.cubemap;
    const std::string size = std::to_string(target.width) + "x" + std::to_string(target.height);
    if (target.width <= 0 || target.height <= 0 || target.width > maxWidth ||
        target.height > maxHeight) {
      error = "pass " + pass.name + ": size " + size + " is outside 1x1 to " +
              std::to_string(maxWidth) + "x" + std::to_string(maxHeight) +
              ", what this OpenGL can draw";
      release();
      return false;
    }
    // Formats are one table (gl_build.h); one that is not in it is refused, never guessed.
    const gl_build::PassFormat *format = gl_build::passFormat(formatName(pass.format));
    if (format == nullptr) {
      error = "pass " + pass.name + ": no format \"" + formatName(pass.format) + "\" to draw into";
      release();
      return false;
    }
    const GLint wrap = pass.wrap == DezuDozore::Wrap::REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    const GLint magnify = pass.filter == DezuDozore::Filter::NEAREST ? GL_NEAREST : GL_LINEAR;
    // Magnification has no mipmap modes, so MIPMAP magnifies with GL_LINEAR and only its
    // minification reads the smaller levels.
    const GLint minify = target.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : magnify;
    glGenTextures(2, target.texture);
    glGenFramebuffers(2, target.framebuffer);
    // Stored before the textures get their storage, so that release() on the failure path below
    // finds these names and deletes them.
    targets.push_back(target);
    bool complete = true;
    const GLenum kind = target.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    for (int i = 0; i < 2; ++i) {
      glBindTexture(kind, target.texture[i]);
      // No pixels go up, but OpenGL ES (WebGL 2) still wants the type that matches the format.
      const GLenum type = format->internal == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
      // The six face enums are consecutive from +x, and a cube map is complete only when all its
      // faces share one size and format.
      for (int face = 0; face < (target.cube ? 6 : 1); ++face)
        glTexImage2D(target.cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D, 0,
                     GLint(format->internal), target.width, target.height, 0, GL_RGBA, type,
                     nullptr);
      // A cube map is sampled by direction: its edges meet, whatever `wrap` says.
      glTexParameteri(kind, GL_TEXTURE_WRAP_S, target.cube ? GL_CLAMP_TO_EDGE : wrap);
      glTexParameteri(kind, GL_TEXTURE_WRAP_T, target.cube ? GL_CLAMP_TO_EDGE : wrap);
      glTexParameteri(kind, GL_TEXTURE_MIN_FILTER, minify);
      glTexParameteri(kind, GL_TEXTURE_MAG_FILTER, magnify);
      // Allocates the smaller levels; without them a texture with a mipmap minifying filter is
      // incomplete and cannot be sampled properly.
      if (target.mipmaps)
        glGenerateMipmap(kind);
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer[i]);
      // For a cube map only +x is attached here, enough for the completeness check; beginPass and
      // clear attach the face they draw.
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                             target.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D,
                             target.texture[i], 0);
      complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (target.cube)
      glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Restored before the result is examined, so the failure return leaves the caller's
    // framebuffer bound too.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    const GLenum problem = glGetError();
    if (!complete || problem != GL_NO_ERROR) {
      error = "pass " + pass.name + ": " +
              (problem == GL_OUT_OF_MEMORY
                   ? "out of video memory for two " + size + " " + formatName(pass.format) +
                         " textures"
                   : std::string("this OpenGL cannot draw into a ") + formatName(pass.format) +
                         " texture of " + size);
      release();
      return false;
    }
  }
  // Storage made from a null pointer has undefined contents, so the first frame would otherwise
  // read garbage as its previous one.
  clear();
  return true;
}

void PassTargets::release() {
  for (Target &target : targets) {
    glDeleteFramebuffers(2, target.framebuffer);
    glDeleteTextures(2, target.texture);
  }
  targets.clear();
}

// Leaves the framebuffer and viewport set for the caller's draw; endPass does not restore them. A
// cube map has one framebuffer per texture, so each face needs its own call, all six before
// endPass. `pass` must be below count().
void PassTargets::beginPass(std::size_t pass, int face) const {
  const Target &target = targets[pass];
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer[1 - target.current]);
  if (target.cube)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                           target.texture[1 - target.current], 0);
  glViewport(0, 0, target.width, target.height);
}

void PassTargets::endPass(std::size_t pass) {
  Target &target = targets[pass];
  // With current 0 the pass drew into texture 1; now current is 1, latest() gives texture 1 and
  // the next frame draws into 0. Call it once per pass and frame, after the last face: a flip
  // between faces would spread them over both cube maps.
  target.current = 1 - target.current;
  if (target.mipmaps) {
    const KeepTexture keep;
    const GLenum kind = target.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glBindTexture(kind, target.texture[target.current]);
    glGenerateMipmap(kind);
  }
}

void PassTargets::clear() {
  if (targets.empty())
    return;
  const KeepTexture keep;
  GLint framebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  for (Target &target : targets) {
    // Both textures of the pair are zeroed, so neither the next read nor the next draw meets an
    // old image.
    for (int i = 0; i < 2; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer[i]);
      glViewport(0, 0, target.width, target.height);
      for (int face = 0; face < (target.cube ? 6 : 1); ++face) {
        if (target.cube)
          glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                 GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), target.texture[i], 0);
        // glClear obeys the scissor test and colour mask, so these must leave the whole target
        // writable.
        glClear(GL_COLOR_BUFFER_BIT);
      }
      // The clear reaches level 0 only; the smaller levels would still show the old image.
      if (target.mipmaps) {
        const GLenum kind = target.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        glBindTexture(kind, target.texture[i]);
        glGenerateMipmap(kind);
      }
    }
    target.current = 0;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
