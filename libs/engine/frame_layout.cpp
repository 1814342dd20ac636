// The textures a program samples besides the images and `spectrum`, bound one way for the
// engine's frames and its rehearsals in other contexts; see frame_layout.h.
#include "engine/frame_layout.h"

void bindProgramTextures(const Pipeline &program,
                         const std::function<FrameLayout::Texture(std::size_t pass)> &passOutput,
                         const std::array<FrameLayout::Texture, 4> &channels) {
  for (std::size_t i = 0; i < program.passUnits.size(); ++i) {
    if (program.passUnits[i] < 0)
      continue;
    glActiveTexture(GLenum(GL_TEXTURE0 + program.passUnits[i]));
    const FrameLayout::Texture output = passOutput(i);
    glBindTexture(output.target, output.texture);
  }
  for (std::size_t c = 0; c < 4; ++c) {
    if (program.channelUnits[c] >= 0) {
      glActiveTexture(GLenum(GL_TEXTURE0 + program.channelUnits[c]));
      // No texture: an empty channel samples black. A channel's type is the program's, so
      // an empty volume or cube map channel binds nothing of its own type.
      const std::array<shadertoy::ChannelType, 4> &types = program.channelTypes;
      const GLenum target = types[c] == shadertoy::ChannelType::VOLUME ? GL_TEXTURE_3D
                            : types[c] == shadertoy::ChannelType::CUBE ? GL_TEXTURE_CUBE_MAP
                                                                       : GL_TEXTURE_2D;
      glBindTexture(target, channels[c].target == target ? channels[c].texture : 0);
    }
  }
}
