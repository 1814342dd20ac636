// The volumes and cube maps of a configuration as textures for Shadertoy channels: a volume
// read from Shadertoy's binary layout into a 3D texture, a cube map from six PNG faces (or one
// image laid out as a horizontal cross) into a cube map texture, both with trilinear mipmaps
// as Shadertoy samples them. Each asset that cannot be used is left out with its reason.
// Needs a current OpenGL context with its entry points loaded.
#pragma once

#include "engine/configuration.h"

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

class ChannelAssets {
public:
  struct Entry {
    std::string name;
    // GL_TEXTURE_3D or GL_TEXTURE_CUBE_MAP.
    GLenum target = 0;
    GLuint texture = 0;
    // What iChannelResolution says: width, height, depth (1 for a cube map).
    std::array<float, 3> size{};
  };

  ChannelAssets() = default;
  ~ChannelAssets();
  ChannelAssets(const ChannelAssets &) = delete;
  ChannelAssets &operator=(const ChannelAssets &) = delete;

  // Replaces what was loaded by the volumes and cube maps among `assets`; a line in
  // `problems` for each one left out ("volume noise: noise.bin: ...").
  void load(const std::vector<DezuDozore::Asset> &assets, std::vector<std::string> &problems);
  // The entry named `name`, or null.
  const Entry *find(const std::string &name) const;
  void release();

private:
  std::vector<Entry> entries;
};
